// The pieces of the local HTTP server's answers, each on its own without a running server:
// the held-back answer to the test page, the start page's keys, byte ranges, request paths and
// the computer name that the service is published under.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "server/byte_ranges.h"
#include "server/computer_name.h"
#include "server/delayed_queue.h"
#include "server/http_dynamic_file_response.h"
#include "server/mime_types.h"
#include "server/request_target.h"
#include "server/unittest_page_response.h"
#include "tests/unit/temporary_folder.h"

using namespace tavrin::server;

namespace tavrin::app {
namespace {

// A connection as the test response sees it: it counts the reports it gets.
class CountingListener : public HTTPResponseListener {
 public:
  void responseHasAvailableData() override {
    {
      // A report may come from another thread while the test reads the count, so both take the
      // mutex; the notification follows the unlock, so the woken waiter need not wait for it.
      std::lock_guard lock(mutex_);
      ++reports_;
    }
    reported_.notify_all();
  }
  bool waitForReport(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so a report that came earlier is not missed; false
    // means the limit passed without one.
    return reported_.wait_for(lock, limit, [this] { return reports_ > 0; });
  }
  int reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable reported_;
  int reports_ = 0;
};

TEST(HTTPResponseTest, ReportsToItsConnectionUnlessTheConnectionClosed) {
  DelayedQueue queue;
  CountingListener closing;
  CountingListener staying;
  auto forgotten = HTTPResponseTest::initWithConnection(&closing, queue);
  auto kept = HTTPResponseTest::initWithConnection(&staying, queue);
  EXPECT_TRUE(forgotten->delayResponseHeaders());
  // From here the response must leave its listener alone, though its turn on the queue is still to
  // come; closing.reports() staying at 0 shows it.
  forgotten->connectionDidClose();

  ASSERT_TRUE(staying.waitForReport(std::chrono::seconds(30)));
  EXPECT_FALSE(kept->delayResponseHeaders());
  // Both were due at the same time and the first was posted first, so it has run by now.
  EXPECT_FALSE(forgotten->delayResponseHeaders());
  EXPECT_EQ(closing.reports(), 0);
  EXPECT_EQ(staying.reports(), 1);
  EXPECT_EQ(kept->contentLength(), 0u);
  EXPECT_TRUE(kept->isDone());
}

TEST(TemplateRule, KeysBetweenSeparatorsAreReplacedAndOtherTextIsKept) {
  const HTTPDynamicFileResponse::Replacements keys = {{"A", "1"}, {"B", "2"}};
  // A text between separators that is no key is kept, and its closing separator may open the next
  // key: in %%C%%A%% the part %%C stays and %%A%% becomes 1, giving %%C1.
  const std::pair<const char*, const char*> cases[] = {
      {"%%A%%", "1"},     {"x%%A%%y%%B%%z", "x1y2z"}, {"%%A%%%%B%%", "12"},
      {"%%C%%", "%%C%%"}, {"%%C%%A%%", "%%C1"},       {"50%% off %%B%%", "50%% off 2"},
      {"%%A", "%%A"},     {"%%%%", "%%%%"},           {"no keys", "no keys"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(HTTPDynamicFileResponse::substitute(text, "%%", keys), expected) << text;
}

TEST(ComputerName, ReadsThePrettyNameOfTheMachineInformationFile) {
  test::TemporaryFolder folder;
  const std::pair<const char*, const char*> cases[] = {
      {"PRETTY_HOSTNAME=\"Ann's \\\"Laptop\\\"\"\n", "Ann's \"Laptop\""},
      {"CHASSIS=laptop\nPRETTY_HOSTNAME='Box 1'\n", "Box 1"},
      {"PRETTY_HOSTNAME=plain\n", "plain"},
      {"CHASSIS=laptop\n", ""},
  };
  for (const auto& [text, expected] : cases) {
    // Opening for output empties the file, so each case replaces the one before; the temporary
    // stream closes before the name is read.
    std::ofstream(folder.path() / "machine-info") << text;
    EXPECT_EQ(prettyHostnameFrom(folder.path() / "machine-info"), expected) << text;
  }
  EXPECT_EQ(prettyHostnameFrom(folder.path() / "missing"), "");
  EXPECT_FALSE(computerName().empty());
}

TEST(ByteRangeChoice, HeadersThatAreNotFollowedGetTheWholeBody) {
  using Kind = RangeChoice::Kind;
  struct Case {
    const char* header;
    Kind kind;
    uint64_t first, length;
  };
  // The body is 100 bytes long. A request for its last 1000 bytes is cut to the whole, first 0 and
  // length 100; in "0-0 , 500-" the second range lies past the end and drops out, leaving one
  // range; a number too large for 64 bits must count as past the end and not wrap round to a small
  // one.
  const Case cases[] = {
      {"bytes=10-19", Kind::Partial, 10, 10},
      {"bytes= 0-0 , 500-", Kind::Partial, 0, 1},
      {"bytes=-1000", Kind::Partial, 0, 100},
      {"bytes=99999999999999999999999-", Kind::Unsatisfiable, 0, 0},
      {"bytes=0-1,5-6", Kind::Whole, 0, 0},  // several ranges: the whole body
      {"bytes=5-2", Kind::Whole, 0, 0},
      {"bytes=x-1", Kind::Whole, 0, 0},
      {"bytes=-", Kind::Whole, 0, 0},
      {"items=0-1", Kind::Whole, 0, 0},
      {"bytes=0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0", Kind::Whole, 0,
       0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.header);
    RangeChoice choice = chooseRange(each.header, 100);
    EXPECT_EQ(choice.kind, each.kind);
    if (each.kind != Kind::Partial) continue;
    EXPECT_EQ(choice.first, each.first);
    EXPECT_EQ(choice.length, each.length);
  }
}

TEST(MediaType, ComesFromTheLastStepsExtension) {
  // The extension is what follows the last dot in the last step: gz decides for archive.tar.gz,
  // the dot of a folder counts for nothing, and a name that merely begins with a dot has none.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/PAGE.HTML", "text/html"},
      {"/a.b/font.woff2", "font/woff2"},
      {"/archive.tar.gz", "application/gzip"},
      {"/.css", "application/octet-stream"},
      {"/sub.css/", "application/octet-stream"},
      {"/sub.css/name", "application/octet-stream"},
      {"/name.", "application/octet-stream"},
      {"/..", "application/octet-stream"},
      {"/x.htmlhtmlhtml", "application/octet-stream"},
      {"/x.h\0tml", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mimeTypeForPath(path), type) << path;
}

TEST(RequestPath, IsDecodedWithoutItsQuery) {
  // A percent sign without two hex digits stays as written. The NUL case needs a std::string with
  // its length, since a C string would end at /a. An absolute target loses its scheme and host,
  // and without a path it means the root.
  const std::pair<const char*, std::string> cases[] = {
      {"/a%20b.html?x=%2F#top", "/a b.html"},
      {"/100%", "/100%"},
      {"/%zz", "/%zz"},
      {"/a%00b", std::string("/a\0b", 4)},
      {"http://localhost:8080/page.html?q", "/page.html"},
      {"http://localhost", "/"},
  };
  for (const auto& [target, path] : cases) EXPECT_EQ(requestPath(target), path) << target;
}

}  // namespace
}  // namespace tavrin::app
