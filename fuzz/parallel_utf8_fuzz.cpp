// A page's long text as the web process converts it: in pieces, on several threads. The first
// byte picks the threads, the next four the piece lengths; the rest are the UTF-16 units. The
// result must be that of one conversion of the whole text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channel/parallel_utf8.h"
#include "channel/utf16_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::size_t threads = data[0] % 5;
  const std::uint8_t* cuts = data + 1;
  std::vector<std::uint16_t> units((size - 5) / 2);
  std::memcpy(units.data(), data + 5, units.size() * 2);
  // Pieces of 2 to 64 units, one shorter where they would end on a lead surrogate, as the
  // web process cuts them.
  std::vector<std::size_t> lengths;
  std::vector<const std::uint16_t*> starts;
  for (std::size_t at = 0, turn = 0; at < units.size(); ++turn) {
    std::size_t length = std::min<std::size_t>(units.size() - at, 2 + cuts[turn % 4] % 63);
    std::size_t end = at + length;
    if (end < units.size() && units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF) --length;
    starts.push_back(units.data() + at);
    lengths.push_back(length);
    at += length;
  }
  std::string whole(units.size() * 3, '\0');
  whole.resize(tavrin::bridge::utf8FromUtf16(units.data(), units.size(), whole.data()));
  std::string pieced(units.size() * 3, '\0');
  std::size_t written = 0;
  tavrin::bridge::ParallelUtf8 converter(threads);
  if (!converter.convert(
          lengths, [&](std::size_t index) { return starts[index]; }, pieced.data(), written))
    std::abort();
  pieced.resize(written);
  if (pieced != whole) std::abort();
  return 0;
}
