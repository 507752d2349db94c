// The file operations as the window object's page reaches them: the script names, and the
// process type that each of the six copy, move and remove operations adds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

namespace fs = std::filesystem;
using bridge::Argument;

// Each test gets a window object and a small tree of its own: a folder with an inner folder, and
// one plain file.
class WindowFileOperations : public ::testing::Test {
 protected:
  // Runs after the members are initialised, so `root` is already known.
  WindowFileOperations() {
    fs::create_directories(root / "folder/inner");
    std::ofstream(root / "plain.txt") << "plain";
  }

  // Sends the request as JSON text with a callback added and returns what that callback was given.
  // Anything but exactly one answer becomes a null Json, so a missing or a doubled answer fails
  // the comparison in the test.
  Json answer(std::string_view name, Json arguments, std::vector<Argument> more = {}) {
    arguments["callback"] = "cb";
    std::string text = arguments.dump();
    // The request is always the first argument; a process type in `more` follows it.
    more.insert(more.begin(), Argument::text(text));
    // Scripts from earlier calls are cleared so that they are not counted as answers to this one.
    fixture.webView->evaluated.clear();
    test::callScript(*window, name, more);
    auto answers = test::callbackArguments(fixture.platform, *fixture.webView);
    return answers.size() == 1 ? answers[0] : Json();
  }
  std::string at(const char* relative) const { return (root / relative).string(); }

  test::BridgeFixture fixture;
  std::shared_ptr<Window> window =
      std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  test::TemporaryFolder tree;
  // Links in the temporary path are resolved, since paths are compared as text in the error
  // messages. Declared after `tree`, which it reads.
  fs::path root = fs::canonical(tree.path());
};

TEST_F(WindowFileOperations, TheNameTableListsTheOperationsAndTheSharedOnesKeepTheirDefaults) {
  // An explicit name drops the colon. "preveiwFile" is spelled this way in selector and script
  // name alike, and pages have to call it so.
  const std::pair<const char*, const char*> named[] = {
      {"copyFile:", "copyFile"},       {"copyDir:", "copyDir"},
      {"moveFile:", "moveFile"},       {"moveDir:", "moveDir"},
      {"removeFile:", "removeFile"},   {"removeDir:", "removeDir"},
      {"createDir:", "createDir"},     {"findFile:", "findFile"},
      {"getFileInfo:", "getFileInfo"}, {"revealInFinder:", "revealInFinder"},
      {"preveiwFile:", "preveiwFile"},
  };
  const bridge::BridgeClass& table = window->bridgeClass();
  for (const auto& [selector, scriptName] : named) {
    EXPECT_EQ(table.webScriptNameForSelector(selector), scriptName);
    EXPECT_NE(table.callable(scriptName), nullptr) << scriptName;
  }
  // The shared operations fall under the default rule, where each underscore becomes "$_" and each
  // colon "_". The two leading underscores therefore turn into "$_$_".
  const std::pair<const char*, const char*> shared[] = {
      {"__copyFileOrDir:withProcessType:", "$_$_copyFileOrDir_withProcessType_"},
      {"__moveFileOrDir:withProcessType:", "$_$_moveFileOrDir_withProcessType_"},
      {"__removeFileOrDir:withProcessType:", "$_$_removeFileOrDir_withProcessType_"},
  };
  for (const auto& [selector, scriptName] : shared) {
    EXPECT_EQ(table.webScriptNameForSelector(selector), std::nullopt) << selector;
    EXPECT_FALSE(table.isSelectorExcludedFromWebScript(selector));
    EXPECT_NE(table.callable(scriptName), nullptr) << scriptName;
  }
}

// The refusals come first because the later steps need plain.txt intact. After that each step uses
// the result of the one before.
TEST_F(WindowFileOperations, TheFolderOperationsRefuseAFileAndTheFileOperationsDoNot) {
  // The message names the source path, and it is the same for all three folder operations.
  const Json isFile = {{"success", false},
                       {"error", "call method error: " + at("plain.txt") + " is file"}};
  EXPECT_EQ(answer("copyDir", {{"src", at("plain.txt")}, {"dest", at("copy.txt")}}), isFile);
  EXPECT_EQ(answer("moveDir", {{"src", at("plain.txt")}, {"dest", at("moved.txt")}}), isFile);
  EXPECT_EQ(answer("removeDir", {{"path", at("plain.txt")}}), isFile);
  const Json ok = {{"success", true}};
  // The file goes from plain.txt to copy.txt, then to moved.txt, and is then removed, so a step
  // that answered success without acting would break the next one.
  EXPECT_EQ(answer("copyFile", {{"src", at("plain.txt")}, {"dest", at("copy.txt")}}), ok);
  EXPECT_EQ(answer("moveFile", {{"src", at("copy.txt")}, {"dest", at("moved.txt")}}), ok);
  EXPECT_EQ(answer("removeFile", {{"path", at("moved.txt")}}), ok);
  // The same chain for a folder that has content, under names that contain a space.
  EXPECT_EQ(answer("copyDir", {{"src", at("folder")}, {"dest", at("folder copy")}}), ok);
  EXPECT_EQ(answer("moveDir", {{"src", at("folder copy")}, {"dest", at("folder moved")}}), ok);
  EXPECT_EQ(answer("removeDir", {{"path", at("folder moved")}}), ok);
  // The original survives the refused moveDir and removeDir as well as being the source of a copy.
  EXPECT_TRUE(fs::exists(root / "plain.txt"));
  EXPECT_FALSE(fs::exists(root / "folder moved"));
}

// With "file" the operations accept a file; with "dir" they refuse it just as the folder
// operations do.
TEST_F(WindowFileOperations, TheSharedOperationsTakeTheProcessTypeFromScript) {
  EXPECT_EQ(answer("$_$_copyFileOrDir_withProcessType_",
                   {{"src", at("plain.txt")}, {"dest", at("copy.txt")}}, {Argument::text("file")}),
            (Json{{"success", true}}));
  // The refused removal has to leave copy.txt in place, because the move that follows needs it.
  EXPECT_EQ(answer("$_$_removeFileOrDir_withProcessType_", {{"path", at("copy.txt")}},
                   {Argument::text("dir")})["success"],
            false);
  EXPECT_EQ(answer("$_$_moveFileOrDir_withProcessType_",
                   {{"src", at("copy.txt")}, {"dest", at("moved.txt")}}, {Argument::text("file")}),
            (Json{{"success", true}}));
  EXPECT_TRUE(fs::exists(root / "moved.txt"));
}

TEST_F(WindowFileOperations, FindFileReturnsItsResultToTheCallingScript) {
  // The request carries no callback and does not go through answer(), as the result comes back
  // directly from the call.
  std::string text = Json{{"dir", root.string()}, {"fileName", "inner"}}.dump();
  bridge::ScriptResult result = test::callScript(*window, "findFile", {Argument::text(text)});
  ASSERT_EQ(result.kind(), bridge::ScriptResult::Kind::Text);
  // The match is given relative to the searched folder, and a folder is found by name as well as a
  // file would be.
  EXPECT_EQ(Json::parse(result.text()), (Json{{"success", true}, {"files", {"folder/inner"}}}));
}

}  // namespace
}  // namespace tavrin::window
