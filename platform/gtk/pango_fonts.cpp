/*
 * Asks Pango's default Cairo font map for its font families and copies their names; without a map
 * the list is empty.
 */
#include "platform/gtk/pango_fonts.h"

#include <pango/pangocairo.h>

namespace tavrin::platform::gtk {

std::vector<std::string> PangoFonts::availableFonts() {
  std::vector<std::string> names;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (!map) return names;
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    if (const char* name = pango_font_family_get_name(families[i])) names.emplace_back(name);
  // Only the array is the caller's to free; the families in it stay the map's.
  g_free(families);
  return names;
}

}  // namespace tavrin::platform::gtk
