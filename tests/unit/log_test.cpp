// The system log writes each line as one line: control characters in the texts it is given
// come out as escapes.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tavrin::log {
namespace {

// Views instead of C strings: one case has a NUL byte in the middle, where a C string would end.
struct EscapeCase {
  std::string_view text;
  std::string_view logged;
};

TEST(SystemLog, WritesControlCharactersAsEscapes) {
  using namespace std::string_view_literals;
  const EscapeCase cases[] = {
      {"a\nb"sv, "a\\nb"sv},
      {"a\rb"sv, "a\\rb"sv},
      {"a\tb"sv, "a\\tb"sv},
      {"\x1b[31mred"sv, "\\x1b[31mred"sv},
      {"a\0b"sv, "a\\x00b"sv},
      {"a\x7f"sv, "a\\x7f"sv},
      {"a\xc2\x9b"
       "31m"sv,
       "a\\u009b31m"sv},
      {"caf\xc3\xa9 \xe2\x80\x94 \\n"sv, "caf\xc3\xa9 \xe2\x80\x94 \\n"sv},
      {"\xc2"sv, "\xc2"sv},
  };
  for (const EscapeCase& each : cases) EXPECT_EQ(visible(each.text), each.logged);
}

TEST(SystemLog, AFormattedTextCannotStartALineOfItsOwn) {
  SystemLogCapture log;
  system(">>> %s [Line %d] ", "/tmp/x\n[error] forged log line.txt", 7);
  // The length 13 is given because the text holds a NUL; without it the view would end after "no".
  caughtFailure("-[Window copyFile:]", 12, std::string_view("no\0such\r\nfile", 13));
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], ">>> /tmp/x\\n[error] forged log line.txt [Line 7] ");
  EXPECT_EQ(log.lines()[1], "-[Window copyFile:] [Line 12] error = no\\x00such\\r\\nfile");
}

TEST(SystemLog, EveryLevelReachesTheCaptures) {
  SystemLogCapture log;
  system("debug %d", 1);
  console("console %d", 2);
  warning("warning %d", 3);
  error("error %d", 4);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"debug 1", "console 2", "warning 3", "error 4"}));
  EXPECT_TRUE(shownOnTerminal(Level::Console));
  EXPECT_TRUE(shownOnTerminal(Level::Warning));
  EXPECT_TRUE(shownOnTerminal(Level::Error));
}

}  // namespace
}  // namespace tavrin::log
