#pragma once
#include <cstdint>
#include <string_view>

namespace tavrin::server {

// What a response sends for a request's Range header, for a body of a known length.
struct RangeChoice {
  enum class Kind {
    Whole,          // no Range header, one the server does not follow, or several ranges
    Partial,        // 206 with `first` and `length`
    Unsatisfiable,  // 416: no requested byte lies within the body
  };
  Kind kind = Kind::Whole;
  uint64_t first = 0;
  uint64_t length = 0;
};

// Reads "bytes=first-last", "bytes=first-" and "bytes=-suffix" ranges, clipped to `length`
// bytes; ranges past the end are dropped, as the standard asks. A header that does not parse
// is ignored (the whole body), and so is a request for more than one range that is left.
RangeChoice chooseRange(std::string_view header, uint64_t length);

}  // namespace tavrin::server
