// Deeply nested texts from a page, a configuration file or a property list: refused as
// unreadable instead of overflowing the stack when the tree is later copied or printed.
#include <gtest/gtest.h>

#include <fstream>

#include "bridge/util_tool.h"
#include "platform/json_parse.h"
#include "platform/property_list.h"
#include "tests/unit/temporary_folder.h"

namespace tavrin {
namespace {

std::string nestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text.append(static_cast<size_t>(depth), '}');
  return text;
}

std::string nestedArrays(int depth) {
  return std::string(static_cast<size_t>(depth), '[') +
         std::string(static_cast<size_t>(depth), ']');
}

std::string nestedPropertyList(int depth) {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</dict></plist>";
}

TEST(JsonDepth, TextsUpToTheLimitParseAndDeeperOnesAreRefusedWithAReason) {
  struct Case {
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {nestedObjects(kMaxJsonDepth), true},
      {nestedArrays(kMaxJsonDepth), true},
      {nestedObjects(kMaxJsonDepth + 1), false},
      {nestedArrays(kMaxJsonDepth + 1), false},
      {nestedObjects(100000), false},
      {nestedArrays(1000000), false},
  };
  for (const auto& each : cases) {
    std::string error;
    Json parsed = parseJson(each.text, &error);
    EXPECT_EQ(!parsed.is_discarded(), each.parses) << each.text.size();
    if (!each.parses) {
      EXPECT_NE(error.find("deeper than 512"), std::string::npos) << error;
    }
    Json copy = parsed;  // what overflowed the stack before
    EXPECT_EQ(copy.is_discarded(), parsed.is_discarded());
  }
}

TEST(JsonReader, BuildsTheSameTreeAsTheLibrarysOwnParser) {
  const char* texts[] = {
      "null",
      "-0.5e3",
      "18446744073709551615",
      "\"\\u00e9\\ud83d\\ude00\"",
      "[]",
      "{}",
      "[1,[2,[3,{}]],{\"a\":[]},\"x\"]",
      "{\"z\":1,\"a\":{\"y\":[true,false,null],\"b\":{}},\"m\":[{\"k\":2},{}]}",
      // A repeated key keeps its first place and takes the later value.
      "{\"a\":1,\"b\":2,\"a\":{\"c\":3}}",
  };
  for (const char* text : texts) {
    Json read = parseJson(text);
    EXPECT_EQ(read, Json::parse(text)) << text;
    EXPECT_EQ(read.dump(), Json::parse(text).dump()) << "the order of the keys: " << text;
  }
}

TEST(JsonDepth, ABrokenTextNamesTheParsersPosition) {
  std::string error;
  EXPECT_TRUE(parseJson("{\"a\": 1,}", &error).is_discarded());
  EXPECT_NE(error.find("column 9"), std::string::npos) << error;
}

TEST(JsonDepth, DeepArgumentsReadAsAnEmptyArgumentObject) {
  EXPECT_EQ(bridge::UtilTool::argumentObject(nestedObjects(100000)), Json::object());
  EXPECT_EQ(bridge::UtilTool::argumentObject(nestedObjects(3))["a"]["a"]["a"], 1);
}

TEST(JsonDepth, DeepConfigurationFilesAndPropertyListsAreUnreadable) {
  test::TemporaryFolder folder;
  auto path = folder.path() / "project.json";
  std::ofstream(path) << nestedObjects(100000);
  EXPECT_FALSE(bridge::UtilTool::getDicFromJsonFile(path));
  EXPECT_FALSE(platform::parsePropertyList(nestedPropertyList(100000)));
  auto shallow = platform::parsePropertyList(nestedPropertyList(10));
  ASSERT_TRUE(shallow);
  EXPECT_TRUE((*shallow)["k"].is_array());
}

// Found by fuzzing: the library asserted (ending the process) when asked for a text holding a
// NUL as a C string. XML cannot carry a NUL, so what follows it is not kept faithfully.
TEST(PropertyListReading, ATextHoldingARawNulIsReadWithoutEndingTheProcess) {
  std::string file =
      std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><string>a") +
      '\0' + "b</string></dict></plist>";
  auto value = platform::parsePropertyList(file);
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["k"].get<std::string>().substr(0, 2), std::string("a\0", 2));
}

}  // namespace
}  // namespace tavrin
