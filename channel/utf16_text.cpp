/*
 * Converts text between UTF-8 and UTF-16 and tests it, taking ASCII in blocks and everything else
 * one character at a time. The UTF-8 converter and the well-formedness check share
 * decodeSequence(), so they agree on what is ill-formed; the two UTF-16 readers share
 * asciiBlock(). No state is kept between calls. The writing functions do not check the room behind
 * `out`, so the caller must size it beforehand.
 */
#include "channel/utf16_text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavrin::bridge {

namespace {
// What decodeSequence() answers for an ill-formed sequence: above every code point.
constexpr std::uint32_t kIllFormed = 0x110000;

// The code point of the sequence that `lead` begins, its continuation bytes read from `p`;
// advances `p` past what it used. An ill-formed sequence gives kIllFormed and leaves the byte
// that broke it unread.
std::uint32_t decodeSequence(unsigned lead, const unsigned char*& p, const unsigned char* end) {
  int needed;
  std::uint32_t code;
  // These bounds hold for the next continuation byte only: some leads narrow them for the first
  // one, and the loop widens them again after it.
  unsigned lower = 0x80, upper = 0xBF;
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms of
  // ASCII, so none of them is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;  // no overlong forms
    if (lead == 0xED) upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    code = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
  } else {
    return kIllFormed;
  }
  for (; needed > 0; --needed) {
    // The end is tested before the byte is read. E2 82 41 stops at 41, which stays unread and is
    // then taken as the letter A by the caller.
    if (p == end || *p < lower || *p > upper) return kIllFormed;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (*p++ & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return code;
}

// Sixteen UTF-16 units that are all ASCII are written as sixteen bytes; false, writing
// nothing, otherwise.
bool asciiBlock(const std::uint16_t* units, char* out) {
#ifdef __SSE2__
  __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
  __m128i beyond =
      _mm_and_si128(_mm_or_si128(low, high), _mm_set1_epi16(static_cast<short>(0xFF80)));
  // A lane of `beyond` is zero only if both units folded into it are below 0x80, so a full mask
  // vouches for all sixteen.
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF) return false;
  // The pack saturates, but values below 0x80 pass through it unchanged.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
  return true;
#else
  std::uint16_t any = 0;
  for (size_t k = 0; k < 16; ++k) any |= units[k];
  if (any >= 0x80) return false;
  for (size_t k = 0; k < 16; ++k) out[k] = static_cast<char>(units[k]);
  return true;
#endif
}
}  // namespace

size_t utf16FromUtf8(std::string_view text, std::uint16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  std::uint16_t* start = out;
  while (p < end) {
#ifdef __SSE2__
    while (end - p >= 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // The mask collects the top bit of each byte. After a break the code below handles one
      // character, then the outer loop tries a block again.
      if (_mm_movemask_epi8(bytes) != 0) break;
      __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
      p += 16;
      out += 16;
    }
    // The block loop can use up the input exactly; without this test the next read would pass the
    // end.
    if (p == end) break;
#endif
    unsigned lead = *p++;
    if (lead < 0x80) {
      *out++ = static_cast<std::uint16_t>(lead);
      continue;
    }
    // No sequence writes more units than it has bytes: two or three bytes give one unit, four give
    // two, and an ill-formed one has used at least its lead.
    std::uint32_t code = decodeSequence(lead, p, end);
    if (code == kIllFormed) {
      *out++ = 0xFFFD;
    } else if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give the pair
      // D83D DE00.
      code -= 0x10000;
      *out++ = static_cast<std::uint16_t>(0xD800 + (code >> 10));
      *out++ = static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *out++ = static_cast<std::uint16_t>(code);
    }
  }
  return static_cast<size_t>(out - start);
}

bool isWellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    unsigned lead = *p++;
    if (lead >= 0x80 && decodeSequence(lead, p, end) == kIllFormed) return false;
  }
  return true;
}

size_t utf8FromUtf16(const std::uint16_t* units, size_t length, char* out) {
  char* start = out;
  size_t i = 0;
  while (i < length) {
    // A refused block has written nothing, so the single-unit path goes on from the same `out`.
    if (i + 16 <= length && asciiBlock(units + i, out)) {
      out += 16;
      i += 16;
      continue;
    }
    std::uint32_t c = units[i++];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
      continue;
    }
    // A high surrogate in last place fails the `i < length` test and counts as unpaired. An
    // unpaired one uses up only itself, so the unit after it is read afresh.
    if (c >= 0xD800 && c <= 0xDBFF && i < length && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (c >> 18));
      *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return static_cast<size_t>(out - start);
}

// Units and bytes correspond one to one, so `i` indexes both. A result equal to `length` means the
// whole text was ASCII.
size_t asciiFromUtf16(const std::uint16_t* units, size_t length, char* out) {
  size_t i = 0;
  while (i + 16 <= length && asciiBlock(units + i, out + i)) i += 16;
  for (; i < length && units[i] < 0x80; ++i) out[i] = static_cast<char>(units[i]);
  return i;
}

bool isAsciiWithoutNul(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
#ifdef __SSE2__
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // NUL has no top bit of its own; the comparison turns it into 0xFF, so one mask catches both
    // NUL and non-ASCII bytes.
    __m128i nul = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
    if (_mm_movemask_epi8(_mm_or_si128(bytes, nul)) != 0) return false;
  }
#endif
  for (; p < end; ++p)
    if (*p == 0 || *p >= 0x80) return false;
  return true;
}

}  // namespace tavrin::bridge
