#include "channel/parallel_utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "channel/utf16_text.h"

namespace tavrin::bridge {
namespace {

std::string wholeUtf8(const std::u16string& text) {
  std::string out(text.size() * 3, '\0');
  out.resize(
      utf8FromUtf16(reinterpret_cast<const std::uint16_t*>(text.data()), text.size(), out.data()));
  return out;
}

// The text cut after each of `lengths` units; what is left over is the last piece.
std::vector<std::u16string> cut(const std::u16string& text, const std::vector<size_t>& lengths) {
  std::vector<std::u16string> pieces;
  size_t at = 0;
  for (size_t length : lengths) {
    pieces.push_back(text.substr(at, length));
    at += length;
  }
  if (at < text.size()) pieces.push_back(text.substr(at));
  return pieces;
}

TEST(ParallelUtf8, WritesThePiecesInOrderAsOneConversionWould) {
  // A byte order mark, a NUL, a lone lead and a lone trail surrogate, two- to four-byte forms.
  std::u16string awkward = u"\uFEFFn\u0001u\u0002l\u0003é€😀z";
  awkward[2] = 0;
  awkward[4] = 0xD800;
  awkward[6] = 0xDC00;
  std::u16string mixed;
  for (int i = 0; i < 5000; ++i) mixed += i % 7 ? u"abcdefghijklmnopq" : awkward;
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<size_t> lengths;
    size_t threads;
  };
  const Case cases[] = {
      {"one piece", u"plain", {}, 4},
      {"ASCII, more pieces than threads", std::u16string(100000, u'x'), {7, 30000, 1, 40000}, 3},
      {"more threads than pieces", mixed, {}, 4},
      // Cuts between whole characters, lone surrogates at the pieces' edges.
      {"awkward pieces", awkward + awkward + awkward, {3, 5, 7, 9, 1, 11}, 4},
      {"uneven", mixed, {17, 60000, 5, 9000, 3}, 2},
      {"one thread", mixed, {1000, 2000}, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<std::u16string> pieces = cut(each.text, each.lengths);
    std::vector<size_t> lengths;
    for (const std::u16string& piece : pieces) lengths.push_back(piece.size());
    std::vector<std::atomic<int>> asked(pieces.size());
    auto units = [&](size_t index) {
      ++asked[index];
      return reinterpret_cast<const std::uint16_t*>(pieces[index].data());
    };
    ParallelUtf8 converter(each.threads);
    // Twice: the second conversion reuses what the first one left behind. A piece handed
    // back is overwritten at once, as letting go of it would: no thread may read it then.
    for (int round = 0; round < 2; ++round) {
      pieces = cut(each.text, each.lengths);
      std::vector<size_t> handedBack;
      auto done = [&](size_t index) {
        handedBack.push_back(index);
        std::fill(pieces[index].begin(), pieces[index].end(), u'#');
      };
      std::string out(each.text.size() * 3, '\0');
      size_t written = 0;
      ASSERT_TRUE(converter.convert(lengths, units, out.data(), written, done));
      out.resize(written);
      EXPECT_EQ(out, wholeUtf8(each.text));
      std::vector<size_t> inOrder(pieces.size());
      for (size_t i = 0; i < inOrder.size(); ++i) inOrder[i] = i;
      EXPECT_EQ(handedBack, inOrder);
    }
    for (const std::atomic<int>& count : asked) EXPECT_EQ(count.load(), 2);
  }
}

TEST(ParallelUtf8, FailsWhenAPieceCannotBeHad) {
  std::u16string text(50000, u'y');
  std::vector<size_t> lengths(10, 5000);
  for (size_t missing : {size_t{0}, size_t{9}}) {
    auto units = [&](size_t index) -> const std::uint16_t* {
      return index == missing ? nullptr : reinterpret_cast<const std::uint16_t*>(text.data());
    };
    std::string out(text.size() * 3, '\0');
    size_t written = 0;
    EXPECT_FALSE(ParallelUtf8(4).convert(lengths, units, out.data(), written)) << missing;
  }
}

TEST(ParallelUtf8, NothingToConvertWritesNothing) {
  size_t written = 7;
  char out[1];
  EXPECT_TRUE(ParallelUtf8(4).convert(
      {}, [](size_t) { return nullptr; }, out, written));
  EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace tavrin::bridge
