/*
 * Checks the conversions between UTF-8 bytes and UTF-16 units, in both directions, and two helpers
 * for plain ASCII. The converters write into a buffer the caller has sized and return how much
 * they wrote, so the helpers decoded and encoded allocate for the worst case and then cut to the
 * returned length. Each table pairs an input with its exact output, including NULs in the middle
 * and ill-formed input, which becomes U+FFFD.
 */
#include "channel/utf16_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::bridge {
namespace {

// One unit per byte is enough room: a four-byte sequence gives two units and a bad byte gives one.
// The extra unit keeps the buffer non-empty for empty input.
std::u16string decoded(std::string_view bytes) {
  std::vector<std::uint16_t> units(bytes.size() + 1);
  size_t length = utf16FromUtf8(bytes, units.data());
  return std::u16string(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(Utf16FromUtf8, KeepsEveryByteAndReplacesEachIllFormedSequenceOnce) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  // The long runs put the special byte past the start: the NUL at index 40, and the stray 0x80 at
  // index 16, right after the first sixteen bytes.
  const Case cases[] = {
      {"", u""},
      {"a\0b"s, u"a\0b"s},
      {std::string(40, 'x') + "\0"s + std::string(20, 'y'),
       std::u16string(40, u'x') + u"\0"s + std::u16string(20, u'y')},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", u"é€😀"},
      {"n\0u\xffl"s, u"n\0u\uFFFDl"s},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // an overlong form: each byte
      {"\xe2\x82", u"\uFFFD"},                            // a cut sequence: once
      {"\xe2\x82x", u"\uFFFDx"},                          // the byte that broke it is read again
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {std::string(16, 'a') + "\x80" + std::string(16, 'b'),
       std::u16string(16, u'a') + u"\uFFFD" + std::u16string(16, u'b')},
  };
  for (const Case& each : cases) EXPECT_EQ(decoded(each.bytes), each.units) << each.bytes;
}

// Three bytes per unit is the worst case: a lone unit needs at most three, also when it becomes
// U+FFFD, and a surrogate pair needs four for its two units.
std::string encoded(std::u16string_view units) {
  std::string bytes(units.size() * 3, '\0');
  size_t length = utf8FromUtf16(reinterpret_cast<const std::uint16_t*>(units.data()), units.size(),
                                bytes.data());
  bytes.resize(length);
  return bytes;
}

TEST(Utf8FromUtf16, KeepsEveryUnitAndReplacesEachUnpairedSurrogate) {
  using namespace std::string_literals;
  struct Case {
    std::u16string units;
    std::string bytes;
  };
  // In the last case the two-byte letter is the sixteenth unit, so 31 units become 33 bytes and
  // what follows shifts by one.
  const Case cases[] = {
      {u"", ""},
      {u"a\0b"s, "a\0b"s},
      {std::u16string(40, u'x') + u"\0"s + std::u16string(20, u'y'),
       std::string(40, 'x') + "\0"s + std::string(20, 'y')},
      {u"\u00e9\u20ac\U0001F600", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {u"a\xD83D-"s, "a\xef\xbf\xbd-"},                // a high surrogate alone
      {u"a\xDE00"s, "a\xef\xbf\xbd"},                  // a low surrogate alone, at the end
      {u"\xDE00\xD83D"s, "\xef\xbf\xbd\xef\xbf\xbd"},  // the pair the wrong way round
      {std::u16string(15, u'a') + u"\u00e9" + std::u16string(16, u'b'),
       std::string(15, 'a') + "\xc3\xa9" + std::string(16, 'b')},
  };
  for (const Case& each : cases) EXPECT_EQ(encoded(each.units), each.bytes) << each.bytes;
}

TEST(IsAsciiWithoutNul, AnyNulOrByteBeyondAsciiSaysNo) {
  using namespace std::string_literals;
  EXPECT_TRUE(isAsciiWithoutNul(""));
  EXPECT_TRUE(isAsciiWithoutNul(std::string(100, 'a')));
  EXPECT_FALSE(isAsciiWithoutNul(std::string(37, 'a') + "\0"s));
  EXPECT_FALSE(isAsciiWithoutNul(std::string(3, 'a') + "\0"s));
  EXPECT_FALSE(isAsciiWithoutNul(std::string(20, 'a') + "\xc3\xa9" + std::string(20, 'a')));
}

TEST(AsciiFromUtf16, StopsAtTheFirstUnitThatIsNotAscii) {
  // Where the first unit above U+007F stands, also inside and at the edges of 16-unit blocks;
  // a NUL is ASCII.
  for (size_t at : {size_t{0}, size_t{5}, size_t{15}, size_t{16}, size_t{17}, size_t{40}}) {
    // 0x80 is the first value beyond ASCII, 0xE9 still fits in one byte, and 0xD800 has a zero low
    // byte, so a test of the low byte alone would let it through.
    for (std::uint16_t stop : {std::uint16_t{0x80}, std::uint16_t{0xE9}, std::uint16_t{0xD800}}) {
      std::vector<std::uint16_t> units(48, 'a');
      // For every stop from index 5 on, this NUL lies before it and has to be copied like any
      // other unit.
      units[3] = 0;
      if (at < units.size()) units[at] = stop;
      std::string out(units.size(), '?');
      size_t written = asciiFromUtf16(units.data(), units.size(), out.data());
      EXPECT_EQ(written, at) << at << " " << stop;
      std::string want(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(written));
      EXPECT_EQ(out.substr(0, written), want);
    }
  }
  // With nothing to stop at, the whole length comes back; 37 is two blocks of sixteen and a rest
  // of five.
  std::vector<std::uint16_t> ascii(37, 'z');
  std::string out(ascii.size(), '?');
  EXPECT_EQ(asciiFromUtf16(ascii.data(), ascii.size(), out.data()), ascii.size());
  EXPECT_EQ(out, std::string(37, 'z'));
}

}  // namespace
}  // namespace tavrin::bridge
