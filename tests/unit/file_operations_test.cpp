// The window object's file operations on temporary trees: copy, move and remove with their
// process types, createDir with attributes, findFile, getFileInfo, revealInFinder and
// preveiwFile, their texts, their silent stops and the log lines they leave.
#include "window/file_operations.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_descriptor.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/working_directory.h"

namespace tavrin::window {
namespace {

namespace fs = std::filesystem;
using bridge::Argument;
using Transfer = void (FileOperations::*)(const Argument&, const Argument&);

// Makes the missing parents first, so that a test can name a deep path directly. The stream is a
// temporary, which closes the file and so writes its bytes out before the function returns.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as the empty text, so the tests compare with texts that are
// not empty; otherwise a missing file could pass for a right one.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Uses lstat, so a link is described itself and not what it names. On a failure the test is marked
// as failed and the zeroed status is returned.
struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// Holds one FileOperations over the headless platform and a temporary tree. The operations answer
// through the page's callback and not by a return value, so a test makes its calls, looks with
// answers() or onlyAnswer(), and then checks the tree on disk.
class FileOperationsTest : public ::testing::Test {
 protected:
  // Calls an operation with the JSON text of `argument`.
  void call(void (FileOperations::*operation)(const Argument&), const Json& argument) {
    // A named string keeps the characters alive for the whole call, whatever Argument keeps of
    // them.
    std::string text = argument.dump();
    (files.*operation)(Argument::text(text));
  }
  void transfer(Transfer operation, const Json& argument, std::string_view type) {
    std::string text = argument.dump();
    (files.*operation)(Argument::text(text), Argument::text(type));
  }

  // The results that the page's callback "cb" received since the last look.
  std::vector<Json> answers() {
    // Whatever the calls left in the queue has to run before the evaluated scripts are complete.
    fixture.platform.queue().drain();
    std::vector<Json> results;
    for (const auto& script : fixture.webView->evaluated) {
      EXPECT_TRUE(script.starts_with("cb(") && script.ends_with(");")) << script;
      // Cuts the three characters "cb(" in front and the two of ");" behind, five in all. The 21
      // characters of cb({"success":true}); leave the 16 of the JSON text.
      results.push_back(Json::parse(script.substr(3, script.size() - 5)));
    }
    // Without this the next look would find the old answers again, and onlyAnswer() would count
    // too many.
    fixture.webView->evaluated.clear();
    return results;
  }
  Json onlyAnswer() {
    auto results = answers();
    EXPECT_EQ(results.size(), 1u);
    // A null value stands in for a missing answer, so the caller's comparison fails in the normal
    // way; front() of an empty vector would be undefined.
    return results.empty() ? Json() : results.front();
  }

  // Gives text for JSON arguments and expected messages. A trailing slash in the argument is kept,
  // which the messages about folders depend on.
  std::string at(const std::string& relative) const { return (root / relative).string(); }

  test::BridgeFixture fixture;
  FileOperations files{bridge::BridgeObjectContext{fixture.shell, fixture.webView}};
  test::TemporaryFolder tree;
  // Canonical, because error texts are compared whole, also those in which a relative source was
  // made absolute. Must stay declared after tree.
  fs::path root = fs::canonical(tree.path());
  platform::headless::HeadlessFileManager& fileManager = fixture.platform.headlessFileManager();
  platform::headless::HeadlessWorkspace& workspace = fixture.platform.workspace();
};

// Answers are compared whole with these two, so one that also carries an "error" text is not equal
// to them.
const Json kSuccess = {{"success", true}};
const Json kFailure = {{"success", false}};

TEST_F(FileOperationsTest, WithoutASourceNothingIsDoneOrSaid) {
  // Between them the three leave out or empty both keys in use: "src" for copy and move, "path"
  // for remove and createDir. None has the "filePath" that preveiwFile reads.
  const Json arguments[] = {{{"callback", "cb"}},
                            {{"callback", "cb"}, {"src", ""}, {"dest", "x"}},
                            {{"callback", "cb"}, {"path", ""}}};
  log::SystemLogCapture log;
  for (const Json& argument : arguments) {
    for (auto type : {FileOperations::kFileType, FileOperations::kDirType}) {
      transfer(&FileOperations::copyFileOrDir, argument, type);
      transfer(&FileOperations::moveFileOrDir, argument, type);
      transfer(&FileOperations::removeFileOrDir, argument, type);
    }
    call(&FileOperations::createDir, argument);
    call(&FileOperations::preveiwFile, argument);
  }
  EXPECT_TRUE(answers().empty());
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_TRUE(workspace.openedFiles.empty());
}

TEST_F(FileOperationsTest, AnUnreadableArgumentIsLoggedWithoutACallback) {
  log::SystemLogCapture log;
  // Each of the five calls is unreadable in another place: the argument itself is a number, then
  // the source, the path, one entry of a list and last the callback's name.
  files.copyFileOrDir(Argument::number(3), Argument::text("file"));
  transfer(&FileOperations::moveFileOrDir, {{"callback", "cb"}, {"src", 7}, {"dest", "x"}}, "file");
  call(&FileOperations::createDir, {{"callback", "cb"}, {"path", true}});
  call(&FileOperations::revealInFinder, {{"callback", "cb"}, {"filePath", {root.string(), 5}}});
  call(&FileOperations::preveiwFile, {{"callback", 12}, {"filePath", root.string()}});
  EXPECT_TRUE(answers().empty());
  EXPECT_TRUE(fileManager.shownLists.empty()) << "a bad entry stops the whole call";
  EXPECT_TRUE(workspace.openedFiles.empty());
  for (const char* name :
       {"-[Window __copyFileOrDir:withProcessType:] [Line ",
        "-[Window __moveFileOrDir:withProcessType:] [Line ", "-[Window createDir:] [Line ",
        "-[Window revealInFinder:] [Line ", "-[Window preveiwFile:] [Line "}) {
    // A line must begin with the method's name and contain the error part. The line number between
    // the two is left open, so that edits to the source file do not break the test.
    auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(name) && line.find("] error = ") != std::string::npos;
    })) << name;
  }
}

TEST_F(FileOperationsTest, AMissingSourceIsNamedByItsAbsolutePath) {
  // The relative names below are resolved against this folder, so at() gives the absolute path
  // that the message has to name.
  test::WorkingDirectory inside(root);
  const Transfer operations[] = {&FileOperations::copyFileOrDir, &FileOperations::moveFileOrDir};
  for (Transfer operation : operations) {
    transfer(operation, {{"callback", "cb"}, {"src", "gone.txt"}, {"dest", "x"}}, "file");
    EXPECT_EQ(onlyAnswer(),
              (Json{{"success", false}, {"error", at("gone.txt") + " is not exists."}}));
  }
  // The slash at the end of "gone dir/" must still be there in the message.
  transfer(&FileOperations::removeFileOrDir, {{"callback", "cb"}, {"path", "gone dir/"}}, "dir");
  EXPECT_EQ(onlyAnswer(),
            (Json{{"success", false}, {"error", at("gone dir/") + " is not exists."}}));
  EXPECT_FALSE(fs::exists(root / "x"));
}

TEST_F(FileOperationsTest, CopyFileCopiesAFileWithItsModeAndTime) {
  write(root / "a.txt", "alpha");
  ::chmod(at("a.txt").c_str(), 0640);
  // A time long past, together with a mode other than the usual 0644 of a new file, tells a real
  // copy of both from a file that was merely written anew.
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, at("a.txt").c_str(), old, 0);
  log::SystemLogCapture log;
  transfer(&FileOperations::copyFileOrDir,
           {{"callback", "cb"}, {"src", at("a.txt")}, {"dest", at("b.txt")}}, "file");
  EXPECT_EQ(onlyAnswer(), kSuccess);
  EXPECT_EQ(read(root / "b.txt"), "alpha");
  EXPECT_EQ(read(root / "a.txt"), "alpha");
  // The mask 07777 drops the file type, which st_mode holds in its upper bits, and keeps the
  // permissions with the set-id and sticky bits.
  EXPECT_EQ(statusOf(root / "b.txt").st_mode & 07777, 0640u);
  EXPECT_EQ(statusOf(root / "b.txt").st_mtim.tv_sec, 1000000000);
  EXPECT_TRUE(log.contains("{\"success\":true}-[Window __copyFileOrDir:withProcessType:] [Line "));
}

TEST_F(FileOperationsTest, AnExistingDestinationIsNeitherReplacedNorMergedInto) {
  write(root / "a.txt", "new");
  write(root / "b.txt", "old");
  write(root / "folder/inner.txt", "new inner");
  write(root / "target/kept.txt", "kept");
  const Transfer operations[] = {&FileOperations::copyFileOrDir, &FileOperations::moveFileOrDir};
  // Copy and move run on the same tree, so the second round also relies on the first having
  // changed nothing.
  for (Transfer operation : operations) {
    transfer(operation, {{"callback", "cb"}, {"src", at("a.txt")}, {"dest", at("b.txt")}}, "file");
    EXPECT_EQ(onlyAnswer(), kFailure) << "no error text for a refusal of the file system";
    transfer(operation, {{"callback", "cb"}, {"src", at("folder")}, {"dest", at("target")}}, "dir");
    EXPECT_EQ(onlyAnswer(), kFailure);
  }
  EXPECT_EQ(read(root / "b.txt"), "old");
  EXPECT_EQ(read(root / "a.txt"), "new");
  // The folder was neither merged into the target, which would give this file, nor taken away from
  // its source by the refused move.
  EXPECT_FALSE(fs::exists(root / "target/inner.txt"));
  EXPECT_TRUE(fs::exists(root / "folder/inner.txt"));
}

TEST_F(FileOperationsTest, CopyingAFolderCopiesAllItHoldsAndKeepsLinksAsLinks) {
  write(root / "src/top.txt", "top");
  write(root / "src/deep/er/leaf.txt", "leaf");
  fs::create_directories(root / "src/empty");
  fs::create_symlink("deep/er/leaf.txt", root / "src/leaf-link");
  // The link names its own folder, so a copy that followed it would enter src again and again.
  fs::create_directory_symlink(".", root / "src/loop");
  ::chmod(at("src/deep").c_str(), 0555);
  // Both types take a folder: "file" does not limit a copy to files. The folder deep is read-only
  // by now.
  for (auto type : {FileOperations::kFileType, FileOperations::kDirType}) {
    std::string copy = at(std::string("copy-") + std::string(type));
    transfer(&FileOperations::copyFileOrDir,
             {{"callback", "cb"}, {"src", at("src")}, {"dest", copy}}, type);
    EXPECT_EQ(onlyAnswer(), kSuccess) << type;
    EXPECT_EQ(read(copy + "/deep/er/leaf.txt"), "leaf");
    EXPECT_EQ(read(copy + "/top.txt"), "top");
    EXPECT_TRUE(fs::is_directory(copy + "/empty"));
    // The link's own text is compared, so a link rewritten to an absolute path would fail as well.
    EXPECT_EQ(fs::read_symlink(copy + "/leaf-link"), "deep/er/leaf.txt");
    EXPECT_EQ(fs::read_symlink(copy + "/loop"), ".");
    // With mode 0555 an ordinary user can add nothing to the folder, so a copy has to fill it
    // before setting the mode. The modes are opened again below, because removing what such a
    // folder holds needs write permission too.
    EXPECT_EQ(statusOf(copy + "/deep").st_mode & 07777, 0555u);
  }
  ::chmod(at("src/deep").c_str(), 0755);
  ::chmod(at("copy-file/deep").c_str(), 0755);
  ::chmod(at("copy-dir/deep").c_str(), 0755);
}

TEST_F(FileOperationsTest, AFolderIsNotCopiedIntoItself) {
  write(root / "src/a.txt", "a");
  // The destination lies inside the source, so a plain recursive copy would keep finding its own
  // output.
  transfer(&FileOperations::copyFileOrDir,
           {{"callback", "cb"}, {"src", at("src")}, {"dest", at("src/inner")}}, "dir");
  EXPECT_EQ(onlyAnswer(), kFailure);
  EXPECT_FALSE(fs::exists(root / "src/inner"));
}

TEST_F(FileOperationsTest, ACopyThatFailsHalfwayLeavesNothingBehind) {
  // Two ordinary files stand beside the socket, one above it and one next to it, so that part of
  // the tree may already have been copied when the socket is reached. The order depends on the
  // file system.
  write(root / "src/a.txt", "a");
  write(root / "src/z/b.txt", "b");
  // A socket cannot be copied: it belongs to the program that listens on it.
  platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = at("src/z/socket");
  // sun_path is a small array of fixed size. The path must be strictly shorter, since string::copy
  // adds no zero at the end and the one left by the initialisation of address has to remain.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // Binding creates the socket's entry in the folder; nothing has to listen for it to be there.
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  transfer(&FileOperations::copyFileOrDir,
           {{"callback", "cb"}, {"src", at("src")}, {"dest", at("copy")}}, "file");
  EXPECT_EQ(onlyAnswer(), kFailure);
  EXPECT_FALSE(fs::exists(root / "copy"));
}

TEST_F(FileOperationsTest, FolderOperationsRefuseAFileAndLeaveItAlone) {
  write(root / "plain.txt", "plain");
  const Transfer operations[] = {&FileOperations::copyFileOrDir, &FileOperations::moveFileOrDir,
                                 &FileOperations::removeFileOrDir};
  // Whatever is not exactly "file" brings the folder rules, also an unknown word and the empty
  // text.
  const std::string_view types[] = {"dir", "anything but file", ""};
  for (Transfer operation : operations) {
    for (auto type : types) {
      // One argument serves all three operations: copy and move read "src", remove reads "path".
      // The file is used nine times, so a single call that got through would spoil the rounds
      // after it.
      transfer(operation,
               {{"callback", "cb"},
                {"src", at("plain.txt")},
                {"path", at("plain.txt")},
                {"dest", at("other.txt")}},
               type);
      EXPECT_EQ(onlyAnswer(),
                (Json{{"success", false},
                      {"error", "call method error: " + at("plain.txt") + " is file"}}));
    }
  }
  EXPECT_EQ(read(root / "plain.txt"), "plain");
  EXPECT_FALSE(fs::exists(root / "other.txt"));
}

TEST_F(FileOperationsTest, AProcessTypeThatIsNoTextIsAFailureOfTheCall) {
  write(root / "folder/a.txt", "a");
  std::string text = Json{{"callback", "cb"}, {"path", at("folder")}}.dump();
  // The first argument is readable and names the callback, so the page is told of the failure.
  // With an unreadable first argument there would be only a log line.
  files.removeFileOrDir(Argument::text(text), Argument::number(1));
  Json result = onlyAnswer();
  EXPECT_EQ(result["success"], false);
  EXPECT_TRUE(result.contains("error"));
  // This succeeds only because the call before left the folder in place.
  files.removeFileOrDir(Argument::text(text), Argument::none());
  EXPECT_EQ(onlyAnswer(), kSuccess) << "without a process type the folder rules apply";
  EXPECT_FALSE(fs::exists(root / "folder"));
}

TEST_F(FileOperationsTest, ADestinationThatIsMissingOrNoTextIsDescribedInError) {
  write(root / "a.txt", "a");
  // The destination is absent, a number and null in turn. The source exists in all three, so the
  // call gets as far as the destination.
  const Json arguments[] = {{{"callback", "cb"}, {"src", at("a.txt")}},
                            {{"callback", "cb"}, {"src", at("a.txt")}, {"dest", 42}},
                            {{"callback", "cb"}, {"src", at("a.txt")}, {"dest", nullptr}}};
  for (const Json& argument : arguments) {
    transfer(&FileOperations::copyFileOrDir, argument, "file");
    transfer(&FileOperations::moveFileOrDir, argument, "file");
    // Two answers are expected in each round, one from the copy and one from the move.
    for (const Json& result : answers()) {
      EXPECT_EQ(result["success"], false) << argument;
      ASSERT_TRUE(result.contains("error")) << argument;
      // The text must begin with the key at fault; what follows it is left open.
      EXPECT_TRUE(result["error"].get<std::string>().starts_with("dest")) << result;
    }
  }
  EXPECT_EQ(read(root / "a.txt"), "a");
}

TEST_F(FileOperationsTest, MoveRenamesFilesAndFolders) {
  write(root / "a.txt", "a");
  write(root / "folder/inner/b.txt", "b");
  transfer(&FileOperations::moveFileOrDir,
           {{"callback", "cb"}, {"src", at("a.txt")}, {"dest", at("moved.txt")}}, "file");
  transfer(&FileOperations::moveFileOrDir,
           {{"callback", "cb"}, {"src", at("folder")}, {"dest", at("moved")}}, "dir");
  EXPECT_EQ(answers(), (std::vector<Json>{kSuccess, kSuccess}));
  EXPECT_EQ(read(root / "moved.txt"), "a");
  EXPECT_EQ(read(root / "moved/inner/b.txt"), "b");
  EXPECT_FALSE(fs::exists(root / "a.txt"));
  EXPECT_FALSE(fs::exists(root / "folder"));
  // Unlike createDir, a move makes no folders on the way, so the rename fails and the answer
  // carries no error text.
  transfer(&FileOperations::moveFileOrDir,
           {{"callback", "cb"}, {"src", at("moved")}, {"dest", at("nowhere/moved")}}, "dir");
  EXPECT_EQ(onlyAnswer(), kFailure) << "a missing parent of dest is not created";
}

TEST_F(FileOperationsTest, RemoveTakesAFolderWithAllItHoldsButNeverFollowsALink) {
  write(root / "folder/inner/b.txt", "b");
  write(root / "elsewhere/kept.txt", "kept");
  // One link lies inside the removed folder and one is removed by its own path. Both lead to the
  // same outside folder, whose file is checked at the end.
  fs::create_directory_symlink(root / "elsewhere", root / "folder/link");
  fs::create_directory_symlink(root / "elsewhere", root / "top-link");
  // The type "file" removes a folder as well, with all it holds; it is the folder type that
  // refuses files.
  transfer(&FileOperations::removeFileOrDir, {{"callback", "cb"}, {"path", at("folder")}}, "file");
  // The link names a folder, so the folder rules let it pass; the link itself goes.
  transfer(&FileOperations::removeFileOrDir, {{"callback", "cb"}, {"path", at("top-link")}}, "dir");
  EXPECT_EQ(answers(), (std::vector<Json>{kSuccess, kSuccess}));
  EXPECT_FALSE(fs::exists(root / "folder"));
  // Asks about the entry itself, not about the folder it names, which must still be there.
  EXPECT_FALSE(fs::is_symlink(root / "top-link"));
  EXPECT_EQ(read(root / "elsewhere/kept.txt"), "kept");
}

TEST_F(FileOperationsTest, RelativeHomeLikeAndSpacedSourcesAreTakenAsTheyAre) {
  write(root / "a.txt", "relative");
  // A folder whose name really is "~". Expanding it to the home folder would look elsewhere and
  // not find the file.
  write(root / "~/b.txt", "tilde");
  write(root / "with space/c d.txt", "spaced");
  // Both ends of the copies below are relative, so source and destination have to be resolved
  // against this folder.
  test::WorkingDirectory inside(root);
  struct Case {
    std::string source;
    std::string copy;
  };
  const Case cases[] = {{"a.txt", "a-copy.txt"},
                        {"~/b.txt", "b-copy.txt"},
                        {"with space/c d.txt", "with space/c d copy.txt"}};
  for (const Case& each : cases) {
    transfer(&FileOperations::copyFileOrDir,
             {{"callback", "cb"}, {"src", each.source}, {"dest", each.copy}}, "file");
    EXPECT_EQ(onlyAnswer(), kSuccess) << each.source;
    EXPECT_EQ(read(root / each.copy), read(root / each.source));
  }
  transfer(&FileOperations::removeFileOrDir, {{"callback", "cb"}, {"path", "with space"}}, "dir");
  EXPECT_EQ(onlyAnswer(), kSuccess);
  EXPECT_FALSE(fs::exists(root / "with space"));
}

TEST_F(FileOperationsTest, CreateDirMakesTheMissingParentsOnceOnly) {
  log::SystemLogCapture log;
  call(&FileOperations::createDir, {{"callback", "cb"}, {"path", at("x/y/z")}});
  EXPECT_EQ(onlyAnswer(), kSuccess);
  EXPECT_TRUE(fs::is_directory(root / "x/y/z"));
  EXPECT_TRUE(log.contains("{\"success\":true}-[Window createDir:] [Line "));
  // The folder is there by now, and the answer to that is the same "is not exists." text. The path
  // in it ends in a slash for a folder and, as the next case shows, has none for a file.
  call(&FileOperations::createDir, {{"callback", "cb"}, {"path", at("x/y/z")}});
  EXPECT_EQ(onlyAnswer(), (Json{{"success", false}, {"error", at("x/y/z/") + " is not exists."}}));
  write(root / "file", "f");
  call(&FileOperations::createDir, {{"callback", "cb"}, {"path", at("file")}});
  EXPECT_EQ(onlyAnswer(), (Json{{"success", false}, {"error", at("file") + " is not exists."}}));
  call(&FileOperations::createDir, {{"callback", "cb"}, {"path", at("file/below")}});
  EXPECT_EQ(onlyAnswer(), kFailure) << "a file in the way is a refusal of the file system";
  // The path is walked part by part: dots/a has to be created before ".." can lead out of it, so
  // it remains beside dots/b/c.
  call(&FileOperations::createDir, {{"callback", "cb"}, {"path", at("dots/a/../b/./c")}});
  EXPECT_EQ(onlyAnswer(), kSuccess);
  EXPECT_TRUE(fs::is_directory(root / "dots/a"));
  EXPECT_TRUE(fs::is_directory(root / "dots/b/c"));
}

TEST_F(FileOperationsTest, CreateDirGivesEveryCreatedFolderTheAttributes) {
  // This parent exists before the call, and its mode 0755 differs from the 0750 asked for, so a
  // change to it would show.
  fs::create_directories(root / "kept");
  ::chmod(at("kept").c_str(), 0755);
  // The octal 0750 goes into the JSON text as the decimal 488. The date is 1000000000.5 seconds
  // after the Unix epoch, which gives 1000000000 seconds and 500000000 nanoseconds below. The ids
  // are the caller's own, so setting them needs no special rights.
  Json attributes = {{"NSFilePosixPermissions", 0750},
                     {"NSFileModificationDate", "2001-09-09T01:46:40.500Z"},
                     {"NSFileOwnerAccountID", ::geteuid()},
                     {"NSFileGroupOwnerAccountID", ::getegid()}};
  call(&FileOperations::createDir,
       {{"callback", "cb"}, {"path", at("kept/a/b")}, {"atts", attributes}});
  EXPECT_EQ(onlyAnswer(), kSuccess);
  // Creating b inside a changes the modification time of a, so both times can be right only if a's
  // is set after b has been made.
  for (const char* folder : {"kept/a", "kept/a/b"}) {
    struct stat status = statusOf(root / folder);
    EXPECT_EQ(status.st_mode & 07777, 0750u) << folder;
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000) << folder;
    EXPECT_EQ(status.st_mtim.tv_nsec, 500000000) << folder;
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_gid, ::getegid());
  }
  EXPECT_EQ(statusOf(root / "kept").st_mode & 07777, 0755u) << "a folder that was there is left";

  // A date may also be a number of seconds since the epoch: 86400.25 is a quarter of a second into
  // the second day, and its whole seconds are 86400.
  call(&FileOperations::createDir, {{"callback", "cb"},
                                    {"path", at("dated")},
                                    {"atts", {{"NSFileModificationDate", 86400.25}}}});
  EXPECT_EQ(onlyAnswer(), kSuccess);
  EXPECT_EQ(statusOf(root / "dated").st_mtim.tv_sec, 86400);
}

TEST_F(FileOperationsTest, CreateDirRefusesAttributesItCannotSetAndCreatesNothing) {
  struct Case {
    Json attributes;
    // Only the beginning is compared, so the rest of a message may change freely.
    std::string errorStart;
  };
  // For the permissions, a text is refused even if it looks octal, and so are a negative number
  // and 070000, which is 28672 and above the largest mode 07777, or 4095. The thirtieth of
  // February must be refused and not rolled over to the second of March.
  const Case cases[] = {
      {{{"NSFileCreationDate", 0}}, "atts: NSFileCreationDate cannot be set"},
      {{{"NSFileExtensionHidden", true}}, "atts: NSFileExtensionHidden cannot be set"},
      {{{"NSFilePosixPermissions", "0755"}}, "atts: NSFilePosixPermissions must be a whole number"},
      {{{"NSFilePosixPermissions", 070000}}, "atts: NSFilePosixPermissions must be a whole number"},
      {{{"NSFilePosixPermissions", -1}}, "atts: NSFilePosixPermissions must be a whole number"},
      {{{"NSFileOwnerAccountName", "no-such-user-here"}},
       "atts: NSFileOwnerAccountName names no user"},
      {{{"NSFileGroupOwnerAccountName", "no-such-group-here"}},
       "atts: NSFileGroupOwnerAccountName names no group"},
      {{{"NSFileModificationDate", "yesterday"}}, "atts: NSFileModificationDate must be"},
      {{{"NSFileModificationDate", "2001-02-30T00:00:00Z"}},
       "atts: NSFileModificationDate must be"},
      {Json::array({1}), "atts must be a dictionary"},
      {Json(5), "atts must be a dictionary"},
  };
  for (const Case& each : cases) {
    call(&FileOperations::createDir,
         {{"callback", "cb"}, {"path", at("new/folder")}, {"atts", each.attributes}});
    Json result = onlyAnswer();
    EXPECT_EQ(result["success"], false) << each.attributes;
    EXPECT_TRUE(result.value("error", "").starts_with(each.errorStart)) << result;
    // The parent "new" is checked and not just the folder in it: the attributes have to be judged
    // before the first folder is made.
    EXPECT_FALSE(fs::exists(root / "new")) << each.attributes;
  }
  // These names exist on usual systems, so looking them up succeeds and an ordinary user is
  // refused only when the owner is set, after the folder was made. The expectations follow the
  // effective user, so the test holds for root too.
  call(&FileOperations::createDir,
       {{"callback", "cb"},
        {"path", at("named")},
        {"atts", {{"NSFileOwnerAccountName", "root"}, {"NSFileGroupOwnerAccountName", "root"}}}});
  EXPECT_EQ(onlyAnswer()["success"], ::geteuid() == 0) << "only root may give a folder to root";
  EXPECT_EQ(fs::exists(root / "named"), ::geteuid() == 0) << "a refused folder is removed again";
}

// Adds a tree in which "png" stands in a file's name, in a folder's name, in the middle of a name,
// in capitals and behind a link, so that each way of matching gives another list.
class FindFileTest : public FileOperationsTest {
 protected:
  FindFileTest() {
    write(root / "images/logo.png", "");
    write(root / "png/readme.txt", "");
    write(root / "docs/deep/er/notes.png.txt", "");
    write(root / "docs/PNG.txt", "");
    // A search that followed this link would also list images-link/logo.png; one that followed the
    // loop below would find docs again inside itself.
    fs::create_directory_symlink(root / "images", root / "images-link");
    fs::create_directory_symlink(".", root / "docs/loop");
  }

  // The callback's result, which must be the same text that the call returned.
  Json find(const Json& argument) {
    std::string text = argument.dump();
    std::string returned = files.findFile(Argument::text(text));
    fixture.platform.queue().drain();
    EXPECT_EQ(fixture.webView->evaluated.size(), 1u);
    // The size check above does not stop the test, so this keeps back() from an empty list; the
    // null makes the caller's comparison fail.
    if (fixture.webView->evaluated.empty()) return nullptr;
    // The texts are compared before parsing, so even a different order of keys would count as a
    // difference.
    EXPECT_EQ(fixture.webView->evaluated.back(), "cb(" + returned + ");");
    fixture.webView->evaluated.clear();
    return Json::parse(returned);
  }

  // The order in which a folder's entries are read is up to the file system, so lists with several
  // matches are compared sorted.
  static std::vector<std::string> sorted(const Json& files) {
    std::vector<std::string> names = files.get<std::vector<std::string>>();
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FindFileTest, MatchesTheTextAnywhereInTheRelativePath) {
  Json result = find({{"callback", "cb"}, {"dir", root.string()}, {"fileName", "png"}});
  EXPECT_EQ(result["success"], true);
  // png/readme.txt matches through its folder alone, which shows that the relative path is
  // searched and not just the name. docs/PNG.txt is missing because of its capitals.
  EXPECT_EQ(sorted(result["files"]),
            (std::vector<std::string>{"docs/deep/er/notes.png.txt", "images/logo.png", "png",
                                      "png/readme.txt"}))
      << "case-sensitive, folders included, links to folders not followed";
  // The list as it was answered is needed here, because sorting would itself put "png" before
  // "png/readme.txt".
  auto files = result["files"].get<std::vector<std::string>>();
  auto position = [&](const char* name) { return std::find(files.begin(), files.end(), name); };
  EXPECT_LT(position("png"), position("png/readme.txt")) << "a folder comes before what it holds";

  result = find({{"callback", "cb"}, {"dir", root.string()}, {"fileName", "loop"}});
  EXPECT_EQ(result["files"], Json::array({"docs/loop"})) << "the loop is listed, not entered";
  // Entering the link would add images-link/logo.png, whose relative path contains "link" as well.
  result = find({{"callback", "cb"}, {"dir", root.string()}, {"fileName", "link"}});
  EXPECT_EQ(result["files"], Json::array({"images-link"}));
}

TEST_F(FindFileTest, AnswersFalseWithoutMatchesAndWithoutFilesWhenThereIsNoName) {
  EXPECT_EQ(find({{"callback", "cb"}, {"dir", root.string()}, {"fileName", "absent"}}),
            (Json{{"success", false}, {"files", Json::array()}}));
  // A missing dir, and below a dir that is a file, are not errors: they answer like a search
  // without matches, with an empty list.
  EXPECT_EQ(find({{"callback", "cb"}, {"dir", at("missing")}, {"fileName", "png"}}),
            (Json{{"success", false}, {"files", Json::array()}}));
  EXPECT_EQ(find({{"callback", "cb"}, {"dir", at("png/readme.txt")}, {"fileName", "png"}}),
            (Json{{"success", false}, {"files", Json::array()}}));
  // The empty text is contained in every path, yet it counts as no name and matches nothing; the
  // answer then has no "files" key at all.
  EXPECT_EQ(find({{"callback", "cb"}, {"dir", root.string()}, {"fileName", ""}}), kFailure);
  EXPECT_EQ(find({{"callback", "cb"}, {"dir", root.string()}}), kFailure);
}

TEST_F(FindFileTest, WithoutADirSearchesTheApplicationBundle) {
  Json result = find({{"callback", "cb"}, {"fileName", "Info.plist"}});
  EXPECT_EQ(result, (Json{{"success", true}, {"files", {"Contents/Info.plist"}}}));
  test::WorkingDirectory inside(root);
  // Matches are relative to the dir searched, so the file is "readme.txt" without "png/" in front.
  result = find({{"callback", "cb"}, {"dir", "png"}, {"fileName", "read"}});
  EXPECT_EQ(result["files"], Json::array({"readme.txt"})) << "a relative dir is used unchanged";
}

TEST_F(FindFileTest, AFailureGivesTheEmptyTextAndNoCallback) {
  log::SystemLogCapture log;
  EXPECT_EQ(files.findFile(Argument::number(1)), "");
  // The callback is readable here, but the wrong type of fileName still ends the call without
  // running it; the caller learns of the failure by the empty text alone.
  std::string text = Json{{"callback", "cb"}, {"dir", root.string()}, {"fileName", 3}}.dump();
  EXPECT_EQ(files.findFile(Argument::text(text)), "");
  EXPECT_TRUE(answers().empty());
  EXPECT_TRUE(log.contains("-[Window findFile:] [Line "));
}

TEST_F(FileOperationsTest, GetFileInfoDescribesAnItemWithItsFlagsAtTheTop) {
  write(root / "five.txt", "12345");
  ::chmod(at("five.txt").c_str(), 0644);
  // The size, 5 for "12345", stands inside "result", while the four flags stand beside it.
  call(&FileOperations::getFileInfo, {{"callback", "cb"}, {"filePath", at("five.txt")}});
  EXPECT_EQ(onlyAnswer(), (Json{{"success", true},
                                {"result", {{"fileSize", 5}}},
                                {"isReadable", true},
                                {"isWritable", true},
                                {"isExecutable", false},
                                {"isDeletable", true}}));
  // A path to nothing and an argument without a path get the same text, which names no path,
  // unlike the messages of copy and move.
  call(&FileOperations::getFileInfo, {{"callback", "cb"}, {"filePath", at("missing")}});
  call(&FileOperations::getFileInfo, {{"callback", "cb"}});
  const Json missing = {{"success", false}, {"error", "file is not exists."}};
  EXPECT_EQ(answers(), (std::vector<Json>{missing, missing}));
  // A path of the wrong type is answered to the page, where findFile would stay silent.
  call(&FileOperations::getFileInfo, {{"callback", "cb"}, {"filePath", {"not", "text"}}});
  Json result = onlyAnswer();
  EXPECT_EQ(result["success"], false);
  EXPECT_NE(result.value("error", ""), "file is not exists.") << "the failure is described";
}

TEST_F(FileOperationsTest, GetFileInfoOfAFolderSaysItMayBeEntered) {
  fs::create_directories(root / "folder");
  call(&FileOperations::getFileInfo, {{"callback", "cb"}, {"filePath", at("folder")}});
  Json result = onlyAnswer();
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["isExecutable"], true);
  // For a folder this is the size of its own entry as lstat gives it, not the sum of what it
  // holds.
  EXPECT_EQ(result["result"]["fileSize"], statusOf(root / "folder").st_size);
}

TEST_F(FileOperationsTest, RevealInFinderShowsWhatExistsInOneRequestAndGathersTheRest) {
  write(root / "shown.txt", "");
  // The empty entry is skipped without a word. "/missing1" is noted first and "/missing2" is put
  // in front of it, so the texts come out in reverse, joined by ";". One item that could be shown
  // is enough for success.
  call(&FileOperations::revealInFinder,
       {{"callback", "cb"}, {"filePath", {"", "/missing1", "/tmp", "/missing2"}}});
  EXPECT_EQ(onlyAnswer(), (Json{{"success", true},
                                {"error", "/missing2 is not exists.;/missing1 is not exists."}}));
  ASSERT_EQ(fileManager.shownLists.size(), 1u);
  // An existing folder is handed on with a slash at its end; the files below are not.
  EXPECT_EQ(fileManager.shownLists[0], (std::vector<std::string>{"/tmp/"}));

  call(&FileOperations::revealInFinder,
       {{"callback", "cb"}, {"filePath", {at("shown.txt"), root.string()}}});
  EXPECT_EQ(onlyAnswer(), kSuccess);
  EXPECT_EQ(fileManager.shownLists.back(),
            (std::vector<std::string>{at("shown.txt"), root.string() + "/"}));

  // A single text is taken like a list of one.
  call(&FileOperations::revealInFinder, {{"callback", "cb"}, {"filePath", at("shown.txt")}});
  EXPECT_EQ(onlyAnswer(), kSuccess);
  // Three calls made three requests, although the second had two items.
  EXPECT_EQ(fileManager.shownLists.size(), 3u);
}

TEST_F(FileOperationsTest, RevealInFinderWithNothingToShowAsksNoFileManager) {
  // Only the first call has a text to give, as it names a missing item; without a path or with an
  // empty list the answer is a bare failure.
  call(&FileOperations::revealInFinder, {{"callback", "cb"}, {"filePath", {"/missing1"}}});
  call(&FileOperations::revealInFinder, {{"callback", "cb"}});
  call(&FileOperations::revealInFinder, {{"callback", "cb"}, {"filePath", Json::array()}});
  EXPECT_EQ(answers(),
            (std::vector<Json>{
                {{"success", false}, {"error", "/missing1 is not exists."}}, kFailure, kFailure}));
  EXPECT_TRUE(fileManager.shownLists.empty());
}

TEST_F(FileOperationsTest, RevealInFinderSaysSoWhenNothingCouldShowTheItems) {
  fileManager.fileManagerAnswers = false;
  call(&FileOperations::revealInFinder, {{"callback", "cb"}, {"filePath", {"/tmp", "/missing1"}}});
  // The item /tmp exists but could not be shown, so success is false. The file manager's failure
  // comes after the missing item was noted and is put in front of it, in the same newest-first
  // order.
  EXPECT_EQ(onlyAnswer(), (Json{{"success", false},
                                {"error",
                                 "no file manager could show the items;/missing1 is not "
                                 "exists."}}));
}

TEST_F(FileOperationsTest, PreveiwFileOpensAnExistingItemWhateverTheOutcome) {
  write(root / "note.txt", "");
  workspace.accepts = false;  // no application for the file
  log::SystemLogCapture log;
  call(&FileOperations::preveiwFile, {{"callback", "cb"}, {"filePath", at("note.txt")}});
  // Success says that the item exists and was handed to the desktop, not that an application took
  // it.
  EXPECT_EQ(onlyAnswer(), kSuccess);
  EXPECT_EQ(workspace.openedFiles, (std::vector<fs::path>{at("note.txt")}));
  EXPECT_TRUE(log.contains("{\"success\":true}-[Window preveiwFile:] [Line "));
  call(&FileOperations::preveiwFile, {{"callback", "cb"}, {"filePath", at("gone.txt")}});
  EXPECT_EQ(onlyAnswer(),
            (Json{{"success", false}, {"error", at("gone.txt") + " is not exists."}}));
  // The count is still one, so the missing file was not handed on.
  EXPECT_EQ(workspace.openedFiles.size(), 1u);
}

}  // namespace
}  // namespace tavrin::window
