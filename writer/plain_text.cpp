#include "writer/plain_text.h"

#include <cstdint>
#include <cstring>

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
}  // namespace

bool isPlainText(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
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
