#include "writer/plain_text.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavrin::writer {

namespace {
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;

// Eight bytes at a time: whether any byte is below 0x20, above 0x7e, or one of the two.
bool plainWord(std::uint64_t x) {
  std::uint64_t below = (x - kOnes * 0x20) & ~x & kHigh;
  std::uint64_t above = ((x + kOnes) | x) & kHigh;
  std::uint64_t quote = x ^ (kOnes * '"');
  std::uint64_t backslash = x ^ (kOnes * '\\');
  std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
  return ((below | above | special) & kHigh) == 0;
}

bool plainByte(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

#ifdef __SSE2__
// Sixteen bytes at a time; as signed bytes, everything from 0x80 up is below 0x20.
bool plainBlock(const char* at) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i printable =
      _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x1f)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x7f)));
  __m128i special =
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
  return _mm_movemask_epi8(_mm_andnot_si128(special, printable)) == 0xFFFF;
}
#endif
}  // namespace

bool isPlainText(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
#ifdef __SSE2__
  for (; end - at >= 16; at += 16)
    if (!plainBlock(at)) return false;
#endif
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (!plainWord(word)) return false;
  }
  for (; at < end; ++at)
    if (!plainByte(*at)) return false;
  return true;
}

}  // namespace tavrin::writer
