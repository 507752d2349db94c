/*
 * Turns a badge label into a count: "12" gives 12, while "-1" and "1.5" give none.
 */
#include "platform/dock_tile.h"

#include <charconv>

namespace tavrin::platform {

std::optional<std::int64_t> badgeCount(std::string_view label) {
  if (label.empty()) return std::nullopt;
  for (char c : label)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t count = 0;
  auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), count);
  // Digits beyond the 64-bit range end here with an error.
  if (error != std::errc() || end != label.data() + label.size()) return std::nullopt;
  return count;
}

}  // namespace tavrin::platform
