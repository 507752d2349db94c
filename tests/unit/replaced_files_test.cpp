// A file the user agreed to replace in the save panel goes to the trash before the page hears
// of the chosen path, so a page that then fails to write has not destroyed the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessFilePanel;

// A file that cannot be opened gives an empty text, so comparing it with the document's words
// fails for a missing file as well.
std::string contentsOf(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReplacedFiles : public ::testing::Test {
 protected:
  // The trash folder exists on disk from the start, but the file manager uses it only once a test
  // sets files.trashFolder.
  ReplacedFiles() {
    fs::create_directories(root / "trash");
    fs::create_directories(root / "folder");
    std::ofstream(root / "report.txt") << "the user's document";
  }
  // Saves at `relative`, answered by the panel; answers the page's callback argument.
  Json saveAt(const char* relative) {
    std::string path = (root / relative).string();
    // The path is captured by value because the answer stays stored in the fixture after this
    // function returns.
    fixture.platform.headlessFilePanels.answer = [path](HeadlessFilePanel&) {
      return std::optional<std::vector<std::string>>({path});
    };
    test::callScript(*window, "saveFile", {bridge::Argument::text(R"({"callback":"cb"})")});
    auto answers = test::callbackArguments(fixture.platform, *fixture.webView, "cb");
    // Without this, a second save in the same test would find both callbacks and return a null
    // Json.
    fixture.webView->evaluated.clear();
    // Anything but exactly one callback gives a null Json, on which the callers' check of
    // "success" fails.
    return answers.size() == 1 ? answers[0] : Json();
  }

  test::BridgeFixture fixture;
  // Declared after `fixture`, whose shell and web view it is built from.
  std::shared_ptr<Window> window =
      std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  test::TemporaryFolder tree;
  // Resolving links in the temporary path once lets the tests compare full path texts.
  fs::path root = fs::canonical(tree.path());
  platform::headless::HeadlessFileManager& files = fixture.platform.headlessFileManager();
};

TEST_F(ReplacedFiles, TheReplacedFileWaitsInTheTrashAndNothingIsAtThePath) {
  files.trashFolder = (root / "trash").string();
  log::SystemLogCapture log;
  Json saved = saveAt("report.txt");
  EXPECT_EQ(saved["success"], true);
  EXPECT_EQ(saved["filePath"], (root / "report.txt").string());
  EXPECT_FALSE(fs::exists(root / "report.txt")) << "the page finds nothing at the chosen path";
  EXPECT_EQ(contentsOf(root / "trash" / "report.txt"), "the user's document");
  EXPECT_TRUE(log.contains("report.txt is in the trash"));
}

// trashFolder stays unset here, so the save still succeeds but the file is gone for good, and the
// log is the only trace.
TEST_F(ReplacedFiles, WithoutATrashTheFileIsDeletedAndTheLogSaysSo) {
  log::SystemLogCapture log;
  EXPECT_EQ(saveAt("report.txt")["success"], true);
  EXPECT_FALSE(fs::exists(root / "report.txt"));
  EXPECT_TRUE(log.contains("report.txt was deleted: the trash cannot take it"));
}

TEST_F(ReplacedFiles, AFolderOrANewNameIsLeftAlone) {
  files.trashFolder = (root / "trash").string();
  for (const char* relative : {"folder", "new.txt"}) {
    // A new capture for each name keeps one round's messages out of the next.
    log::SystemLogCapture log;
    EXPECT_EQ(saveAt(relative)["success"], true) << relative;
    EXPECT_TRUE(fs::is_empty(root / "trash")) << relative;
    EXPECT_FALSE(log.contains("replaced file")) << relative;
  }
  EXPECT_TRUE(fs::is_directory(root / "folder"));
}

}  // namespace
}  // namespace tavrin::window
