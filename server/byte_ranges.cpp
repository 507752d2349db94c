#include "server/byte_ranges.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tavrin::server {

namespace {
// More ranges than this in one request are answered with the whole body, which the standard
// allows; it keeps a request from asking for the same bytes thousands of times over.
constexpr size_t kMaximumRanges = 16;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A run of digits (none for an empty text), or nothing when the text is no number. A number
// too large for 64 bits counts as the largest one, which lies past any body.
std::optional<std::optional<uint64_t>> number(std::string_view digits) {
  if (digits.empty()) return std::optional<uint64_t>();
  uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range && end == digits.data() + digits.size())
    return std::optional<uint64_t>(UINT64_MAX);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return std::optional<uint64_t>(value);
}

// One range spec, clipped to the body; false when it does not parse. `kept` is false for a
// range that lies past the body's end.
bool clippedRange(std::string_view spec, uint64_t length, bool& kept, RangeChoice& range) {
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return false;
  auto first = number(spec.substr(0, dash));
  auto last = number(spec.substr(dash + 1));
  if (!first || !last || (!*first && !*last)) return false;
  kept = false;
  if (!*first) {
    // A suffix: the last `last` bytes.
    if (**last == 0 || length == 0) return true;
    uint64_t count = std::min(**last, length);
    range = {RangeChoice::Kind::Partial, length - count, count};
  } else {
    if (*last && **last < **first) return false;
    if (**first >= length) return true;
    uint64_t end = *last ? std::min(**last, length - 1) : length - 1;
    range = {RangeChoice::Kind::Partial, **first, end - **first + 1};
  }
  kept = true;
  return true;
}
}  // namespace

RangeChoice chooseRange(std::string_view header, uint64_t length) {
  header = trimmed(header);
  if (header.size() < 6 || header.substr(0, 6) != "bytes=") return {};
  std::string_view specs = header.substr(6);
  size_t count = 0;
  size_t kept = 0;
  RangeChoice chosen{RangeChoice::Kind::Unsatisfiable};
  while (true) {
    size_t comma = specs.find(',');
    std::string_view spec = trimmed(specs.substr(0, comma));
    bool inside = false;
    RangeChoice range;
    if (!clippedRange(spec, length, inside, range)) return {};
    if (++count > kMaximumRanges) return {};
    if (inside && ++kept == 1) chosen = range;
    if (comma == std::string_view::npos) break;
    specs.remove_prefix(comma + 1);
  }
  return kept > 1 ? RangeChoice{} : chosen;
}

}  // namespace tavrin::server
