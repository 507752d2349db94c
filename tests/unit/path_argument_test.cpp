// How the file operations turn the page's path text into the path they act on.
#include "files/path_argument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/unit/temporary_folder.h"
#include "tests/unit/working_directory.h"

namespace tavrin::files {
namespace {

namespace fs = std::filesystem;

TEST(PathArgument, GivesTheAbsolutePathWithAFinalSlashForFolders) {
  test::TemporaryFolder folder;
  const std::string root = fs::canonical(folder.path()).string();
  fs::create_directories(root + "/sub folder");
  fs::create_directories(root + "/~");
  std::ofstream(root + "/file.txt") << "x";
  fs::create_directory_symlink(root + "/sub folder", root + "/link");
  test::WorkingDirectory inside(root);

  struct Case {
    std::string text;
    std::string path;
  };
  const Case cases[] = {
      {"file.txt", root + "/file.txt"},
      {"missing.txt", root + "/missing.txt"},
      {"sub folder", root + "/sub folder/"},
      {"sub folder/", root + "/sub folder/"},
      {"link", root + "/link/"},
      {"missing/", root + "/missing/"},
      {root + "/file.txt", root + "/file.txt"},
      {root, root + "/"},
      {"/", "/"},
      // "~" is a name like any other, not the home folder.
      {"~/notes.txt", root + "/~/notes.txt"},
      {"~", root + "/~/"},
      // The URL escapes that the round trip writes cancel out; escapes in the text stay.
      {"a%20b.txt", root + "/a%20b.txt"},
      {"na\xc3\xafve caf\xc3\xa9.txt", root + "/na\xc3\xafve caf\xc3\xa9.txt"},
      {"a#b?c.txt", root + "/a#b?c.txt"},
      // A text written like a URL is a relative path like any other.
      {"http://localhost/x", root + "/http://localhost/x"},
      {"file:///etc/passwd", root + "/file:///etc/passwd"},
      {"./file.txt", root + "/./file.txt"},
      {"", root + "/"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(normalizePathArgument(each.text), each.path) << each.text;
}

}  // namespace
}  // namespace tavrin::files
