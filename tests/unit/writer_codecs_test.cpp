// The file writer's Base64 decoder, its text decoding in the platform's encoding numbers, and
// the file output that goes on after short writes.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/unit/writer_fixture.h"
#include "writer/base64.h"
#include "writer/file_output.h"
#include "writer/plain_text.h"
#include "writer/text_encoding.h"

namespace tavrin::writer {
namespace {

using namespace std::string_literals;

TEST(Base64, DecodesTheStandardAlphabet) {
  struct Case {
    std::string_view text;
    // No value means the text is refused, which differs from an empty result: empty text decodes
    // to zero bytes.
    std::optional<std::string> bytes;
  };
  // White space is skipped anywhere, even between padding characters, and padding may be left out.
  // Two left-over characters carry 12 bits and give one byte, so "Zm9vYg" is "foob". A single one
  // carries 6 bits, too few for a byte, so "Z" and "Zm9vY" are refused. Padding must end the text
  // and fit the last group, and "-" and "_" are not in this alphabet.
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg", "foob"},
      {"Zm9vYmE", "fooba"},
      {"Zm9v\r\nYmFy\n", "foobar"},
      {" Zm 9v Ym Fy ", "foobar"},
      {"Zm9vYg= =", "foob"},
      {"AP8A/w+/", "\x00\xff\x00\xff\x0f\xbf"s},
      {"Z", std::nullopt},
      {"Zm9vY", std::nullopt},
      {"Zm9v*mFy", std::nullopt},
      {"Zm9=vYmFy", std::nullopt},
      {"Zm9vYmFy=", std::nullopt},
      {"Zg===", std::nullopt},
      {"Zm9v-_", std::nullopt},
  };
  for (const Case& each : cases) EXPECT_EQ(decodeBase64(each.text), each.bytes) << each.text;
}

TEST(Base64, LongWrappedTextDecodesWhole) {
  std::string text;
  // Each line of nine characters holds six bytes, so 1000 lines give 6000 bytes, and the last
  // "foobar" begins at 5994.
  for (int i = 0; i < 1000; ++i) text += "Zm9vYmFy\n";
  std::optional<std::string> bytes = decodeBase64(text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 6000u);
  EXPECT_EQ(bytes->substr(5994), "foobar");
}

// Texts long enough to be decoded in blocks side by side answer as the serial decoder does,
// wherever in them a character the blocks cannot take stands.
TEST(Base64, LongTextsDecodeAsShortOnesDo) {
  constexpr size_t kUnits = 600000;  // 4.8 million characters
  std::string clean;
  for (size_t i = 0; i < kUnits; ++i) clean += "Zm9vYmFy";
  std::string foobars;
  for (size_t i = 0; i < kUnits; ++i) foobars += "foobar";
  // Overwrites in place, so the length stays a multiple of four and only the changed character can
  // cause a refusal.
  auto replaced = [&](size_t at, std::string_view with) {
    std::string text = clean;
    text.replace(at, with.size(), with);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> bytes;
  };
  // The four line-break characters keep the total a multiple of four, so the length alone does not
  // give them away. The padding character at 2400003 takes the last place of its group (2400003 =
  // 4 * 600000 + 3), where padding could stand if the text ended there; it is refused because more
  // text follows.
  const Case cases[] = {
      {"whole groups", clean, foobars},
      {"padded end", clean + "Zg==", foobars + "f"},
      {"end without padding", clean + "Zg", foobars + "f"},
      {"line breaks inside", clean.substr(0, 3000000) + "\r\n\r\n" + clean.substr(3000000),
       foobars},
      {"a stray character in the first block", replaced(5, "*"), std::nullopt},
      {"a stray character in the last block", replaced(clean.size() - 9, "*"), std::nullopt},
      {"a padding character inside", replaced(2400003, "="), std::nullopt},
      {"one character too many", clean + "Z", std::nullopt},
  };
  for (const Case& each : cases) {
    std::optional<std::string> bytes = decodeBase64(each.text);
    EXPECT_EQ(bytes.has_value(), each.bytes.has_value()) << each.what;
    if (bytes && each.bytes) {
      // Compared inside EXPECT_TRUE so that a failure prints the case's label and not millions of
      // bytes.
      EXPECT_TRUE(*bytes == *each.bytes) << each.what;
    }
  }
}

// Every byte value at every place of a word and of the tail, against the plain definition.
TEST(PlainText, IsPrintableAsciiWithoutQuoteOrBackslash) {
  for (int value = 0; value < 256; ++value) {
    char c = static_cast<char>(value);
    // Tested on the int, not on `c`: where char is signed, bytes from 0x80 up would be negative.
    // The range leaves out 0x7f, a control character.
    bool plain = value >= 0x20 && value < 0x7f && c != '"' && c != '\\';
    // Nineteen characters make two eight-byte words and a tail of three, so each byte value is
    // tried in both kinds of place.
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'A');
      text[at] = c;
      ASSERT_EQ(isPlainText(text), plain) << "byte " << value << " at " << at;
    }
  }
  EXPECT_TRUE(isPlainText(""));
}

TEST(TextEncoding, DecodesTheCommonEncodingNumbers) {
  struct Case {
    std::uint64_t encoding;
    std::string bytes;
    std::optional<std::string> text;
  };
  // Results are UTF-8. The byte 0xe9 shows that the number decides: it is refused under 1 and 4
  // and becomes an accented letter under 5. Under 10 and 0x8c000100 a leading byte order mark sets
  // the order and is left out of the text; without a mark the high byte comes first. An unknown
  // number such as 999 refuses even plain ASCII.
  const Case cases[] = {
      {1, "plain", "plain"},
      {1, "caf\xe9", std::nullopt},
      {4, "caf\xc3\xa9", "caf\xc3\xa9"},
      {4, "caf\xe9", std::nullopt},
      {5, "caf\xe9", "caf\xc3\xa9"},
      {12, "\x80", "\xe2\x82\xac"},
      {10,
       "\xff\xfe"
       "A\0"s,
       "A"},
      {10, "\xfe\xff\0A"s, "A"},
      {10, "\0A"s, "A"},
      {0x90000100, "\0A"s, "A"},
      {0x94000100, "A\0"s, "A"},
      {0x8c000100, "\xff\xfe\0\0A\0\0\0"s, "A"},
      {0x8c000100, "\0\0\0A"s, "A"},
      {0x98000100, "\0\0\0A"s, "A"},
      {0x9c000100, "A\0\0\0"s, "A"},
      {3, "\xc6\xfc\xcb\xdc", "\xe6\x97\xa5\xe6\x9c\xac"},
      {8, "\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"},
      {21, "\x1b$BF|K\\\x1b(B", "\xe6\x97\xa5\xe6\x9c\xac"},
      {0x80000632, "\xc8\xd5", "\xe6\x97\xa5"},
      {0x80000a03, "\xa4\xe9", "\xe6\x97\xa5"},
      {0x80000940, "\xec\xed", "\xe6\x97\xa5"},
      {30, "\x8e", "\xc3\xa9"},
      {11, "\xc4", "\xd0\x94"},
      {999, "plain", std::nullopt},
      {4, "", ""},
  };
  for (const Case& each : cases)
    EXPECT_EQ(decodeText(each.bytes, each.encoding), each.text) << std::hex << each.encoding;
}

// getTextFromFile does not say why it failed: a missing file, a folder, a wrong path type, an
// unknown encoding and undecodable bytes all give empty text, the same as an empty file would.
TEST(TextReader, ReadsTheFileInTheGivenEncoding) {
  test::WriterFixture fixture;
  std::string path = fixture.path("latin.txt");
  test::writeFile(path, "caf\xe9");
  test::writeFile(fixture.path("utf8.txt"), "caf\xc3\xa9");
  // Opening a pipe to read normally blocks until someone opens it to write. Nobody does here, so a
  // reader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fixture.path("pipe").c_str(), 0600), 0);
  struct Case {
    Json argument;
    std::string text;
  };
  // Without an encoding the bytes are read as UTF-8, so latin.txt gives nothing until 5 is named,
  // as a number or as text.
  const Case cases[] = {
      {{{"filePath", fixture.path("utf8.txt")}}, "caf\xc3\xa9"},
      {{{"filePath", path}}, ""},
      {{{"filePath", path}, {"NSStringEncoding", 5}}, "caf\xc3\xa9"},
      {{{"filePath", path}, {"NSStringEncoding", "5"}}, "caf\xc3\xa9"},
      {{{"filePath", path}, {"NSStringEncoding", 77}}, ""},
      {{{"filePath", fixture.path("missing.txt")}}, ""},
      {{{"filePath", fixture.folder.string()}}, ""},
      {{{"filePath", fixture.path("pipe")}}, ""},
      {{{"filePath", ""}}, ""},
      {{{"filePath", 4}}, ""},
      {{{"filePath", fixture.path("utf8.txt")}, {"callback", "cb"}}, "caf\xc3\xa9"},
  };
  for (const Case& each : cases) {
    bridge::ScriptResult result = fixture.call("getTextFromFile", each.argument);
    EXPECT_EQ(result.kind(), bridge::ScriptResult::Kind::Text);
    EXPECT_EQ(result.text(), each.text) << each.argument.dump();
  }
  EXPECT_TRUE(fixture.answers().empty()) << "a callback key is ignored";
}

// Must be a real function: an ignored signal would not interrupt a write, and the default action
// of SIGUSR1 ends the process.
void ignoreSignal(int) {}

// A reader that takes little at a time and signals that interrupt the writer make the pipe
// take the bytes in parts; every byte must still arrive, in order.
TEST(FileOutput, WriteAllGoesOnAfterShortAndInterruptedWrites) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  struct sigaction interrupt = {}, previous;
  interrupt.sa_handler = ignoreSignal;  // without SA_RESTART: a blocked write returns early
  ::sigaction(SIGUSR1, &interrupt, &previous);

  // 4 MiB is far more than a pipe holds, so the writer has to block and wait for the reader.
  std::string bytes(4 << 20, '\0');
  // i * 7 alone repeats every 256 bytes and would make all 4096-byte blocks equal. Adding i / 4096
  // shifts each block by one (byte 0 is 0, byte 4096 is 1), so neighbouring blocks that change
  // places are noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  // Must be running before writeAll starts, since nothing else empties the pipe.
  std::thread reader([&] {
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) received.append(buffer, count);
  });
  std::atomic<bool> done = false;
  // Taken here because pthread_self inside the lambda would name the interrupting thread.
  pthread_t writerThread = ::pthread_self();
  std::thread interrupter([&] {
    while (!done) {
      ::pthread_kill(writerThread, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  WriteOutcome outcome = writeAll(pipeEnds[1], bytes);
  // The interrupter has to be stopped and joined before the old signal handler returns, or a late
  // SIGUSR1 would meet that one.
  done = true;
  interrupter.join();
  ::close(pipeEnds[1]);
  // The loop ends only when read returns 0, which needs the write end closed first. After the join
  // `received` belongs to this thread alone.
  reader.join();
  ::close(pipeEnds[0]);
  ::sigaction(SIGUSR1, &previous, nullptr);

  // An interrupted write is not an error to report: writeAll carries on and returns 0 with the
  // full count.
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.written, bytes.size());
  EXPECT_TRUE(received == bytes) << "received " << received.size() << " bytes";
}

}  // namespace
}  // namespace tavrin::writer
