// Items whose paths are not UTF-8 text, beside the decoys that the page's spelling of them (with
// U+FFFD for each bad byte) would name: drops, the open and save panels and findFile on the
// headless backend. The page's answers are read back from the callback texts, as the page would
// read them, handed back to copyFile, and the disk is compared afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"
#include "window/file_description.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

namespace fs = std::filesystem;
using bridge::Argument;
using platform::headless::HeadlessFilePanel;
using Paths = std::vector<std::string>;

constexpr const char* kReplacement = "\xef\xbf\xbd";

// Every file below `folder` with what it holds.
std::map<std::string, std::string> contentsBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[fs::relative(entry.path(), folder).string()] = text.str();
  }
  return files;
}

TEST(PageCanNameBack, OnlyWellFormedUtf8WithoutNulComesBackByteForByte) {
  struct Case {
    std::string path;
    bool nameable;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"/home/u/plain.txt", true},
      {"/home/u/\xc3\xa9t\xc3\xa9/\xf0\x9f\x93\x84.txt", true},  // é, and a four-byte letter
      {"/home/u/bad"s + kReplacement + ".txt", true},            // U+FFFD spelled out is a name
      {"/home/u/bad\xff\xfe.txt", false},
      {"/home/u/dir\xff/inner.txt", false},        // a folder on the way
      {"/home/u/\xc0\xae\xc0\xae/x", false},       // overlong dots
      {"/home/u/\xed\xa0\x80.txt", false},         // an encoded surrogate
      {"/home/u/\xf4\x90\x80\x80", false},         // beyond U+10FFFF
      {"/home/u/cut\xe2\x82", false},              // a sequence cut short
      {"/home/u/plain.txt\0/etc/passwd"s, false},  // the system reads up to the NUL
  };
  for (const Case& each : cases)
    EXPECT_EQ(pageCanNameBack(each.path), each.nameable) << fileUrlOf(each.path, false);
}

class UndecodablePaths : public ::testing::Test {
 protected:
  UndecodablePaths() {
    write("bad\xff\xfe.txt", "real");
    write(std::string("bad") + kReplacement + kReplacement + ".txt", "decoy");
    write("dir\xff/inner.txt", "real inner");
    write(std::string("dir") + kReplacement + "/inner.txt", "decoy inner");
    write("plain.txt", "plain");
    fs::create_directory(out);
    before = contentsBelow(root);
  }

  void write(const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << text;
  }
  std::string at(const std::string& relative) const { return (root / relative).string(); }

  // The callbacks since the last call, parsed from their texts as the page reads them.
  std::vector<Json> answers(std::string_view callback) {
    auto found = test::callbackArguments(fixture.platform, *fixture.webView, callback);
    fixture.webView->evaluated.clear();
    return found;
  }
  Json call(std::string_view name, Json arguments) {
    arguments["callback"] = "cb";
    test::callScript(*window, name, {Argument::text(arguments.dump())});
    auto found = answers("cb");
    return found.size() == 1 ? found[0] : Json();
  }
  void answerPanels(std::optional<Paths> paths) {
    fixture.platform.headlessFilePanels.answer = [paths](HeadlessFilePanel&) { return paths; };
  }

  // The page copies every path it was given into `out`, as a page acting on its records does.
  void copyEachBack(const Paths& paths) {
    int index = 0;
    for (const std::string& path : paths)
      call("copyFile", {{"src", path}, {"dest", (out / std::to_string(index++)).string()}});
  }
  static Paths filePaths(const Json& records) {
    Paths paths;
    for (const Json& record : records) paths.push_back(record["filePath"]);
    return paths;
  }

  // Nothing that was there before changed, and only the copies of named items were added.
  void expectOnlyCopiesOf(const std::vector<std::string>& copiedTexts) {
    std::map<std::string, std::string> after = contentsBelow(root);
    for (const auto& [relative, text] : before) EXPECT_EQ(after[relative], text) << relative;
    std::vector<std::string> copies;
    for (const auto& [relative, text] : contentsBelow(out)) copies.push_back(text);
    EXPECT_EQ(copies, copiedTexts);
  }
  size_t leftOutLines(const log::SystemLogCapture& log) {
    size_t count = 0;
    for (const std::string& line : log.lines()) count += line.starts_with("left out file://");
    return count;
  }

  test::BridgeFixture fixture;
  std::shared_ptr<Window> window =
      std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  test::TemporaryFolder tree;
  fs::path root = fs::canonical(tree.path()) / "items";
  fs::path out = fs::canonical(tree.path()) / "out";
  std::map<std::string, std::string> before;
};

TEST_F(UndecodablePaths, ADropLeavesOutWhatThePageCouldNotNameBackAndCountsTheRest) {
  log::SystemLogCapture log;
  using namespace std::string_literals;
  EXPECT_TRUE(window->dragDropViewFileList(
      {at("bad\xff\xfe.txt"), at("dir\xff/inner.txt"), at("plain.txt"), at("plain.txt") + "\0x"s},
      *fixture.webView));
  auto found = answers("app.dragDropJSCallback");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["filesCount"], 1);
  EXPECT_EQ(filePaths(found[0]["filesArray"]), Paths{at("plain.txt")});
  EXPECT_EQ(leftOutLines(log), 3u);
  EXPECT_TRUE(log.contains("/bad%FF%FE.txt:"));
  EXPECT_TRUE(log.contains("/dir%FF/inner.txt:"));
  EXPECT_TRUE(log.contains("/plain.txt%00x:"));
  EXPECT_EQ(fixture.webView->granted, Paths{at("plain.txt")});
  EXPECT_EQ(fixture.platform.headlessRecentDocuments.uris,
            Paths{fileUrlOf(at("plain.txt"), false)});

  copyEachBack(filePaths(found[0]["filesArray"]));
  expectOnlyCopiesOf({"plain"});

  // A drop of nothing the page could name is refused as any other.
  EXPECT_FALSE(window->dragDropViewFileList({at("bad\xff\xfe.txt")}, *fixture.webView));
  EXPECT_TRUE(answers("app.dragDropJSCallback").empty());
  EXPECT_EQ(fixture.platform.headlessAlerts().shown.size(), 1u);
}

TEST_F(UndecodablePaths, TheOpenPanelAnswersOnlyTheItemsThePageCanNameBack) {
  log::SystemLogCapture log;
  answerPanels(Paths{at("bad\xff\xfe.txt"), at("plain.txt"), at("dir\xff/inner.txt")});
  Json many = call("openFile", {{"allowMulSelection", true}});
  EXPECT_EQ(many["success"], true);
  EXPECT_EQ(many["filesCount"], 1);
  EXPECT_EQ(many["parentDir"], root.string());
  EXPECT_EQ(filePaths(many["filesArray"]), Paths{at("plain.txt")});
  copyEachBack(filePaths(many["filesArray"]));

  // With nothing left, the answer is a cancel's, in both forms.
  answerPanels(Paths{at("dir\xff/inner.txt")});
  EXPECT_EQ(call("openFile", {{"compatible", true}}), (Json{{"success", false}}));
  answerPanels(Paths{at("bad\xff\xfe.txt"), at("dir\xff/inner.txt")});
  EXPECT_EQ(call("openFile", {{"allowMulSelection", true}}), (Json{{"success", false}}));

  EXPECT_EQ(leftOutLines(log), 5u);
  EXPECT_EQ(fixture.webView->granted, Paths{at("plain.txt")});
  EXPECT_EQ(fixture.platform.headlessRecentDocuments.uris,
            Paths{fileUrlOf(at("plain.txt"), false)});
  expectOnlyCopiesOf({"plain"});
}

TEST_F(UndecodablePaths, TheSavePanelNeitherAnswersNorReplacesInAFolderThePageCannotName) {
  log::SystemLogCapture log;
  answerPanels(Paths{at("dir\xff/inner.txt")});
  EXPECT_EQ(call("saveFile", Json::object()), (Json{{"success", false}}));
  answerPanels(Paths{at("dir\xff/new.txt")});
  EXPECT_EQ(call("saveFile", Json::object()), (Json{{"success", false}}));
  EXPECT_EQ(leftOutLines(log), 2u);
  EXPECT_TRUE(fixture.webView->granted.empty());
  expectOnlyCopiesOf({});
}

TEST_F(UndecodablePaths, FindFileListsEveryNameableMatchOnceAndLogsTheOthers) {
  log::SystemLogCapture log;
  std::string decoyInner = std::string("dir") + kReplacement + "/inner.txt";
  std::string returned = window->findFile(Argument::text(
      Json{{"callback", "cb"}, {"dir", root.string()}, {"fileName", "inner"}}.dump()));
  Json result = Json::parse(returned);
  EXPECT_EQ(result["files"], Json::array({decoyInner})) << "the decoy itself, and only once";
  EXPECT_EQ(answers("cb"), std::vector<Json>{result});
  EXPECT_EQ(leftOutLines(log), 1u);
  EXPECT_TRUE(log.contains("/dir%FF/inner.txt:"));

  result = Json::parse(window->findFile(Argument::text(
      Json{{"callback", "cb"}, {"dir", root.string()}, {"fileName", "dir"}}.dump())));
  Paths files = result["files"];
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Paths{std::string("dir") + kReplacement, decoyInner}));
  EXPECT_EQ(leftOutLines(log), 3u) << "the folder and what it holds";
}

}  // namespace
}  // namespace tavrin::window
