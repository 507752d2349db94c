/*
 * Writes small files into a temporary folder and reads each back through
 * UtilTool::getDicFromJsonFile, which gives a value only when the whole file is a valid JSON
 * object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/util_tool.h"
#include "tests/unit/temporary_folder.h"

namespace tavrin::bridge {
namespace {

class JsonFileReading : public ::testing::Test {
 protected:
  // The stream is a temporary, closed when its statement ends, so the bytes are on file before the
  // path is returned.
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test::TemporaryFolder folder;
};

TEST_F(JsonFileReading, GivesNoneForUnusableFiles) {
  EXPECT_FALSE(UtilTool::getDicFromJsonFile(folder.path() / "missing.json"));
  std::filesystem::create_directory(folder.path() / "folder.json");
  EXPECT_FALSE(UtilTool::getDicFromJsonFile(folder.path() / "folder.json"));
  EXPECT_FALSE(UtilTool::getDicFromJsonFile(write("array.json", R"([{"a": 1}])")));
  EXPECT_FALSE(UtilTool::getDicFromJsonFile(write("text.json", R"("a")")));
  EXPECT_FALSE(UtilTool::getDicFromJsonFile(write("broken.json", R"({"a": )")));
  // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the text is not
  // valid UTF-8.
  EXPECT_FALSE(UtilTool::getDicFromJsonFile(write("latin1.json", "{\"a\": \"caf\xe9\"}")));
  EXPECT_FALSE(UtilTool::getDicFromJsonFile(write("empty.json", "")));
}

TEST_F(JsonFileReading, GivesTheObjectInItsOrder) {
  auto one =
      UtilTool::getDicFromJsonFile(write("one.json", R"({"AppExInfo": {"size": [800, 600]}})"));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)["AppExInfo"]["size"][0], 800);

  auto ordered =
      UtilTool::getDicFromJsonFile(write("ordered.json", R"({"z": 1, "a": 2, "m": "caf\u00e9"})"));
  ASSERT_TRUE(ordered);
  // Sorted keys would give a, m, z. The escape comes back as the character itself.
  EXPECT_EQ(ordered->dump(), R"({"z":1,"a":2,"m":"café"})");
}

}  // namespace
}  // namespace tavrin::bridge
