// The desktop object's recent documents read back: records newest first, each granted, gone and
// unnameable items left out, a list that cannot be read answered with undefined.
#include "desktop/desktop.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/bridge_fixture.h"
#include "window/file_description.h"

namespace tavrin::desktop {
namespace {

class RecentDocumentsRead : public ::testing::Test {
 protected:
  // Makes a real four-byte file in the fixture's folder and returns its path. The stream is a
  // temporary, closed at the end of its statement, so the content is written before the path is
  // used.
  std::string item(const std::string& name) {
    std::string path = (fixture.folder.path() / name).string();
    std::ofstream(path) << "text";
    return path;
  }
  // Replaces the platform's whole list; the order given is the order read, newest first.
  void listed(const std::vector<std::string>& urls) {
    fixture.platform.headlessRecentDocuments.uris = urls;
  }
  bridge::ScriptResult read() { return test::callScriptOperation(desktop, "recentDocuments"); }

  test::BridgeFixture fixture;
  Desktop desktop{bridge::BridgeObjectContext{fixture.shell, fixture.webView}};
};

TEST_F(RecentDocumentsRead, AnswersTheRecordsNewestFirstAndGrantsEachItem) {
  std::string newer = item("newer.txt");
  std::string older = item("older.md");
  std::string folder = (fixture.folder.path() / "sub").string();
  std::filesystem::create_directory(folder);
  // The flag is true for the folder and false for the files.
  listed({window::fileUrlOf(newer, false), window::fileUrlOf(folder, true),
          window::fileUrlOf(older, false)});

  Json records = Json::parse(read().text());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["filePath"], newer);
  EXPECT_EQ(records[0]["fileUrl"], window::fileUrlOf(newer, false));
  // The four bytes of "text" that item() wrote.
  EXPECT_EQ(records[0]["fileSize"], 4);
  EXPECT_EQ(records[1]["filePath"], folder);
  EXPECT_EQ(records[2]["extension"], "md");
  EXPECT_EQ(records[2]["parentDir"], fixture.folder.path().string());
  // Grants follow the order of the list, and the folder gets one like the files.
  EXPECT_EQ(fixture.webView->granted, (std::vector<std::string>{newer, folder, older}));
  EXPECT_EQ(fixture.platform.headlessRecentDocuments.uris.size(), 3u)
      << "reading offers nothing to the list";
}

TEST_F(RecentDocumentsRead, LeavesOutWhatIsGoneOrCannotBeNamedBack) {
  std::string kept = item("kept.txt");
  // The byte 0xff cannot occur in UTF-8. The file does exist, so it is left out because of its
  // name and not because it is missing.
  std::string undecodable = item("bad\xff.txt");
  // Three of the four entries must drop out, for different reasons: no such file, a name that is
  // not valid text, and a URL that is not a file's. The good entry comes last, so a bad one must
  // not end the reading early.
  listed({window::fileUrlOf((fixture.folder.path() / "gone.txt").string(), false),
          window::fileUrlOf(undecodable, false), "https://example.org/remote.txt",
          window::fileUrlOf(kept, false)});

  Json records = Json::parse(read().text());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["filePath"], kept);
  // What is left out of the answer must not be granted either.
  EXPECT_EQ(fixture.webView->granted, std::vector<std::string>{kept});
}

TEST_F(RecentDocumentsRead, AnEmptyListIsAnEmptyArrayAndAnUnreadableOneUndefined) {
  // Nothing was listed, which is a valid answer and must differ from a list that could not be
  // read.
  EXPECT_EQ(read().text(), "[]");
  fixture.platform.headlessRecentDocuments.failure = "the list is locked";
  EXPECT_TRUE(read().isUndefined());
  EXPECT_TRUE(fixture.webView->granted.empty());
}

}  // namespace
}  // namespace tavrin::desktop
