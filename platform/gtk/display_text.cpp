/*
 * Repairs text with g_utf8_make_valid(), passing the length so that an embedded NUL does not end
 * it.
 */
#include "platform/gtk/display_text.h"

#include <glib.h>

namespace tavrin::platform::gtk {

std::string displayText(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace tavrin::platform::gtk
