// Data files and preference values kept by the window object between runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "platform/property_list.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

using bridge::Argument;

// Reads the file whole and unconverted, so two states can be compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The tests save and read through the window object as a page does and compare complete answers,
// so an unexpected extra key fails as well. What really reached the disk is checked separately, on
// the file itself or through a second preference store.
class StoredData : public ::testing::Test {
 protected:
  // Calls `name` with `arguments` plus the callback cb; answers what cb received.
  Json answer(const char* name, Json arguments) {
    arguments["callback"] = "cb";
    std::string text = arguments.dump();
    // Keeps answers to earlier calls out of the count below.
    fixture.webView->evaluated.clear();
    test::callScript(*window, name, {Argument::text(text)});
    std::vector<Json> answers = test::callbackArguments(fixture.platform, *fixture.webView);
    // Throwing ends the test at once, so no caller goes on with an answer that did not come.
    if (answers.size() != 1) throw std::runtime_error(std::string(name) + " did not answer once");
    return answers[0];
  }
  Json save(const std::filesystem::path& path, const Json& appInfo) {
    return answer("saveAppInfoToLocal", {{"filePath", path.string()}, {"appInfo", appInfo}});
  }
  Json read(const std::filesystem::path& path) {
    return answer("getAppInfoFromLocal", {{"filePath", path.string()}});
  }
  static Json failure(const char* error) { return {{"success", false}, {"error", error}}; }

  test::BridgeFixture fixture;
  std::shared_ptr<Window> window =
      std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  // Only a path at first; the file appears with the first successful save. It depends on fixture
  // being declared earlier.
  std::filesystem::path file = fixture.folder.path() / "data.plist";
};

TEST_F(StoredData, AnObjectSavedIsReadBackEqual) {
  // The values cover what a conversion could lose: characters that XML must escape, a letter
  // outside ASCII, a negative number, booleans that must not come back as 1 and 0, an empty text
  // and mixed nesting. 2.5 and 0.25 are exact in binary, so equality does not hang on rounding.
  Json data = {{"text", "a <b> & \"c\" é"},
               {"number", 3},
               {"negative", -12},
               {"real", 2.5},
               {"flag", true},
               {"off", false},
               {"empty", ""},
               {"nested", Json::array({1, Json::array({"x", false}), {{"inner", 0.25}}})}};
  EXPECT_EQ(save(file, data), (Json{{"success", true}}));
  EXPECT_NE(bytesOf(file).find("<plist version=\"1.0\">"), std::string::npos) << "an XML plist";
  EXPECT_EQ(read(file), (Json{{"success", true}, {"result", data}}));
}

// Saving accepts an array at the top, but reading wants a dictionary there, so the two are not
// symmetrical.
TEST_F(StoredData, AnArraySavedCannotBeReadBack) {
  EXPECT_EQ(save(file, Json::array({1, "two"})), (Json{{"success", true}}));
  Json answer = read(file);
  EXPECT_EQ(answer["success"], false);
  // Guards the conversion below, which throws if the error is not text.
  ASSERT_TRUE(answer["error"].is_string());
  EXPECT_NE(answer["error"].get<std::string>().find("not a dictionary"), std::string::npos)
      << answer;
}

TEST_F(StoredData, NullAnywhereFailsAndLeavesTheEarlierFile) {
  ASSERT_EQ(save(file, {{"kept", 1}}), (Json{{"success", true}}));
  std::string earlier = bytesOf(file);
  // Null is placed directly in an object, inside an array, and several levels down, so a check of
  // the top level alone would not pass.
  for (const Json& data : {Json{{"a", nullptr}}, Json{{"a", Json::array({1, nullptr})}},
                           Json::array({Json{{"deep", {{"er", nullptr}}}}})}) {
    EXPECT_EQ(save(file, data), failure("file save error.")) << data;
    EXPECT_EQ(bytesOf(file), earlier) << data;
  }
  // Looks for leftovers whose names start with ".data.plist". The data file itself has no leading
  // dot and does not match.
  for (const auto& entry : std::filesystem::directory_iterator(fixture.folder.path()))
    EXPECT_NE(entry.path().filename().string().rfind(".data.plist", 0), 0u) << "a file left behind";
}

TEST_F(StoredData, WritesThatCannotHappenFail) {
  std::filesystem::create_directory(fixture.folder.path() / "folder");
  // An empty path, a path that is a folder, and one whose parent is missing.
  for (const std::filesystem::path& path :
       {std::filesystem::path(), fixture.folder.path() / "folder",
        fixture.folder.path() / "missing" / "data.plist"})
    EXPECT_EQ(save(path, {{"a", 1}}), failure("file save error.")) << path;
  EXPECT_FALSE(std::filesystem::exists(fixture.folder.path() / "missing"));
}

// A single value at the top gets a different error than a null further in, and no file is created.
TEST_F(StoredData, OnlyObjectsAndArraysAreData) {
  for (const Json& data : {Json("text"), Json(5), Json(true), Json(nullptr)}) {
    EXPECT_EQ(save(file, data), failure("data format type is error.")) << data;
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // A missing appInfo is treated like a null one.
  EXPECT_EQ(answer("saveAppInfoToLocal", {{"filePath", file.string()}}),
            failure("data format type is error."));
}

TEST_F(StoredData, ReadingWhatIsNotADictionaryFileDescribesTheFailure) {
  EXPECT_EQ(read(fixture.folder.path() / "nothing.plist"), failure("file is not exists."));
  // Leaving out the path gives the same answer as naming a file that is not there.
  EXPECT_EQ(answer("getAppInfoFromLocal", Json::object()), failure("file is not exists."));

  std::ofstream(fixture.folder.path() / "garbage.plist") << "no property list here";
  std::filesystem::create_directory(fixture.folder.path() / "folder");
  // Both exist but hold no property list, so the error must differ from the one for a missing
  // file.
  for (const char* name : {"garbage.plist", "folder"}) {
    Json answer = read(fixture.folder.path() / name);
    EXPECT_EQ(answer["success"], false) << name;
    ASSERT_TRUE(answer["error"].is_string()) << name;
    EXPECT_NE(answer["error"], "file is not exists.") << name;
    EXPECT_FALSE(answer.contains("result")) << name;
  }
}

TEST_F(StoredData, UserDefaultsRefuseEmptyKeysAndMissingValues) {
  // An empty key, no key, and no value. The last row uses the key "k", which must not be stored.
  const Json refused[] = {
      {{"key", ""}, {"value", 1}},
      {{"value", 1}},
      {{"key", "k"}},
  };
  for (const Json& arguments : refused)
    EXPECT_EQ(answer("setInfoToUserDefaults", arguments), failure("key and value can't empty!"))
        << arguments;
  EXPECT_FALSE(fixture.preferences.contains("k"));
  EXPECT_EQ(answer("getInfoFromUserDefaults", {{"key", ""}}), failure("key can't empty!"));
  EXPECT_EQ(answer("getInfoFromUserDefaults", Json::object()), failure("key can't empty!"));
  EXPECT_EQ(answer("getInfoFromUserDefaults", {{"key", "never"}}),
            failure("map key value no found!"));
}

TEST_F(StoredData, UserDefaultsKeepEachKindAndFlushAtOnce) {
  // Empty text and false are real values here and must not be taken for missing ones. All kinds go
  // under one key, so each also replaces a value of another kind.
  const Json values[] = {Json(3),
                         Json(""),
                         Json("text"),
                         Json(2.5),
                         Json(false),
                         Json::array({1, "a"}),
                         Json{{"nested", {{"deep", true}}}}};
  for (const Json& value : values) {
    EXPECT_EQ(answer("setInfoToUserDefaults", {{"key", "k"}, {"value", value}}),
              (Json{{"success", true}}));
    EXPECT_EQ(answer("getInfoFromUserDefaults", {{"key", "k"}}),
              (Json{{"success", true}, {"result", value}}));
    // A second store on the same file sees only what was already written.
    platform::PreferenceStore reopened(fixture.preferences.file());
    EXPECT_EQ(reopened.value("k"), value) << "on disk at once";
  }
}

TEST_F(StoredData, UserDefaultsRefuseNullAndKeepFlushingAfterwards) {
  for (const Json& value : {Json(nullptr), Json{{"a", nullptr}}, Json::array({nullptr})}) {
    // The local variable hides the method of the same name, so the call needs this.
    Json answer = this->answer("setInfoToUserDefaults", {{"key", "bad"}, {"value", value}});
    EXPECT_EQ(answer["success"], false) << value;
    EXPECT_TRUE(answer["error"].is_string()) << value;
    EXPECT_FALSE(fixture.preferences.contains("bad")) << value;
  }
  // A refused value must not get in the way of later writes, which is checked on disk.
  EXPECT_EQ(answer("setInfoToUserDefaults", {{"key", "good"}, {"value", 1}}),
            (Json{{"success", true}}));
  EXPECT_EQ(platform::PreferenceStore(fixture.preferences.file()).value("good"), Json(1));
}

// The callback is readable here, so the failure can be answered and not just logged.
TEST_F(StoredData, AKeyThatIsNotTextIsAnsweredWithTheFailure) {
  for (const char* name : {"setInfoToUserDefaults", "getInfoFromUserDefaults"}) {
    Json answer = this->answer(name, {{"key", 5}, {"value", 1}});
    EXPECT_EQ(answer["success"], false) << name;
    EXPECT_TRUE(answer["error"].is_string()) << name;
  }
}

// The test stores nothing itself; the key is already in the fixture's preferences.
TEST_F(StoredData, TheLaunchRecordsAreReadableAsUserDefaults) {
  Json answer = this->answer("getInfoFromUserDefaults", {{"key", "sys_firstLaunchTime"}});
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["result"], *fixture.preferences.value("sys_firstLaunchTime"));
}

// A number where JSON text is needed, and a callback that is not text: in both cases there is no
// function to answer. The calls bypass answer(), which would overwrite the callback and throw when
// nothing comes back.
TEST_F(StoredData, AnArgumentThatCannotBeReadIsLoggedWithoutAnswer) {
  log::SystemLogCapture log;
  test::callScript(*window, "saveAppInfoToLocal", {Argument::number(1)});
  test::callScript(*window, "getInfoFromUserDefaults",
                   {Argument::text(R"({"key": "k", "callback": 7})")});
  EXPECT_TRUE(test::callbackArguments(fixture.platform, *fixture.webView).empty());
  EXPECT_TRUE(log.contains("-[Window saveAppInfoToLocal:] [Line "));
  EXPECT_TRUE(log.contains("-[Window getInfoFromUserDefaults:] [Line "));
}

}  // namespace
}  // namespace tavrin::window
