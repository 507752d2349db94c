// Folder trees walked and copied by several threads: the walk answers what a walk on one thread
// answers, in its order, and never follows a link; a copy reproduces the tree with its data,
// links, permissions and times, and a copy that fails anywhere leaves nothing behind. What
// permissions change is tested as an unprivileged user: tests/helpers/file_tree_probe.cpp,
// run through setpriv when the tests run as root.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_system_items.h"
#include "files/subpath_listing.h"
#include "platform/environment.h"
#include "platform/file_descriptor.h"
#include "tests/unit/temporary_folder.h"

extern char** environ;

namespace tavrin::files {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

void write(const fs::path& path, std::string_view data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

std::string randomBytes(size_t size) {
  std::string data(size, 0);
  std::ifstream("/dev/urandom", std::ios::binary)
      .read(data.data(), static_cast<std::streamsize>(size));
  return data;
}

Paths serialWalk(const fs::path& folder) {
  Paths paths;
  forEachSubpath(folder, [&](std::string_view path) { paths.emplace_back(path); });
  return paths;
}

Paths parallelWalk(
    const fs::path& folder,
    const std::function<bool(std::string_view)>& keep = [](std::string_view) { return true; }) {
  return subpathsWhere(folder, keep).value_or(Paths{});
}

bool mentions(const Paths& paths, std::string_view text) {
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return path.find(text) != std::string::npos; });
}

// 6 folders of 6 folders of 6 folders, each of the last holding six files of different sizes.
void makeManyFolders(const fs::path& at) {
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b)
      for (int c = 0; c < 6; ++c)
        for (int file = 0; file < 6; ++file) {
          fs::path folder = at / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) /
                            ("c" + std::to_string(c));
          write(folder / ("file" + std::to_string(file) + ".txt"),
                std::string(static_cast<size_t>(file * 1000 + a + b + c), char('a' + file)));
        }
}

// Links to a file and to a folder, two loops, a dangling one and one out of the tree to a folder
// whose name appears nowhere else.
void makeLinks(const fs::path& at, const fs::path& outside) {
  write(at / "file.txt", "file");
  write(at / "folder/inner.txt", "inner");
  write(outside / "secret.txt", "secret");
  fs::create_symlink("file.txt", at / "to-file");
  fs::create_directory_symlink("folder", at / "to-folder");
  fs::create_directory_symlink(".", at / "loop");
  fs::create_directory_symlink("..", at / "folder/up");
  fs::create_symlink("missing", at / "dangling");
  fs::create_directory_symlink(outside, at / "folder/outside");
}

void makeUndecodableNames(const fs::path& at) {
  write(at / "caf\xe9/x\xff.txt", "latin-1 and a stray byte");
  write(at / "\xc3\x28/ok.txt", "a broken pair");
  write(at / "fine.txt", "fine");
}

// Owner rights on every folder below `folder`, so that a read-only copy can be removed.
void makeRemovable(const fs::path& folder) {
  std::error_code error;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    if (it->is_directory() && !it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
}

// The work of every walk and copy here is shared among eight threads, whatever the machine.
class FileTreeTest : public ::testing::Test {
 protected:
  FileTreeTest() { platform::Environment::set("TAVRIN_FILE_THREADS", "8"); }
  ~FileTreeTest() override {
    platform::Environment::unset("TAVRIN_FILE_THREADS");
    makeRemovable(root);
  }

  test::TemporaryFolder folder;
  fs::path root = fs::canonical(folder.path());
};

TEST_F(FileTreeTest, TheParallelWalkAnswersWhatTheSerialWalkDoesInItsOrder) {
  struct Case {
    const char* tree;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"many folders", makeManyFolders},
      {"links", [&](const fs::path& at) { makeLinks(at, root / "elsewhere"); }},
      {"undecodable names", makeUndecodableNames},
  };
  auto withDigitOne = [](std::string_view path) { return path.find('1') != std::string::npos; };
  for (const Case& each : cases) {
    fs::path tree = root / each.tree;
    each.make(tree);
    Paths serial = serialWalk(tree);
    ASSERT_FALSE(serial.empty()) << each.tree;
    Paths serialWithOne;
    std::copy_if(serial.begin(), serial.end(), std::back_inserter(serialWithOne), withDigitOne);
    for (int round = 0; round < 5; ++round) {
      EXPECT_EQ(parallelWalk(tree), serial) << each.tree;
      EXPECT_EQ(parallelWalk(tree, withDigitOne), serialWithOne) << each.tree;
    }
  }
  Paths links = parallelWalk(root / "links");
  for (const char* listed : {"to-file", "to-folder", "loop", "folder/up", "dangling"})
    EXPECT_NE(std::find(links.begin(), links.end(), listed), links.end()) << listed;
  for (const char* notEntered : {"to-folder/", "loop/", "up/", "secret"})
    EXPECT_FALSE(mentions(links, notEntered)) << notEntered;
  EXPECT_FALSE(subpathsWhere(root / "missing", [](std::string_view) { return true; }));
  EXPECT_FALSE(subpathsWhere(root / "links/file.txt", [](std::string_view) { return true; }));
}

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Gives every item its own modification time, those below a folder before the folder.
void giveDistinctTimes(const fs::path& tree) {
  Paths paths = serialWalk(tree);
  std::reverse(paths.begin(), paths.end());
  paths.push_back("");
  long second = 1000000000;
  for (const std::string& path : paths) {
    timespec times[2] = {{second, 111}, {second + 7, 222}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tree / path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    second += 60;
  }
}

TEST_F(FileTreeTest, ACopyReproducesTheTreeWithItsDataLinksPermissionsAndTimes) {
  fs::path source = root / "source";
  makeManyFolders(source / "many");
  makeLinks(source / "links", root / "elsewhere");
  write(source / "large.bin", randomBytes((40 << 20) + 123));
  {
    platform::FileDescriptor sparse(
        ::open((source / "sparse.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::pwrite(sparse.get(), "start", 5, 0), 5);
    ASSERT_EQ(::pwrite(sparse.get(), "middle", 6, 32 << 20), 6);
    ASSERT_EQ(::ftruncate(sparse.get(), 64 << 20), 0);  // and a hole at the end
  }
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
  fs::permissions(source / "pipe", fs::perms(0620));  // what the umask would take away
  write(source / "locked/inner/file.txt", "locked in");
  // One folder of many files, all handed out by one listing.
  for (int file = 0; file < 3000; ++file)
    write(source / "flat" / std::to_string(file), std::to_string(file));
  fs::permissions(source / "many/a1/b2/c3/file4.txt", fs::perms(0640));
  fs::permissions(source / "many/a0/b0/c0/file1.txt", fs::perms(0700));
  fs::permissions(source / "locked/inner/file.txt", fs::perms(0400));
  fs::permissions(source / "locked/inner", fs::perms(0500));
  fs::permissions(source / "locked", fs::perms(0555));
  giveDistinctTimes(source);
  Paths items = serialWalk(source);
  std::map<std::string, struct stat> before;
  for (const std::string& path : items) before[path] = statusOf(source / path);

  ASSERT_TRUE(copyItem(source.string(), (root / "copy").string()));
  // The copy's times are read before anything reads the copy and moves its access times.
  std::map<std::string, struct stat> after;
  for (const std::string& path : items) after[path] = statusOf(root / "copy" / path);
  for (const std::string& path : items) {
    const struct stat& original = before[path];
    const struct stat& copy = after[path];
    EXPECT_EQ(copy.st_mode, original.st_mode) << path;
    EXPECT_TRUE(sameTime(copy.st_mtim, original.st_mtim)) << path;
    EXPECT_TRUE(sameTime(copy.st_atim, original.st_atim)) << path;
  }
  for (const std::string& path : items) {
    if (S_ISREG(before[path].st_mode)) {
      EXPECT_TRUE(read(source / path) == read(root / "copy" / path)) << path;
    }
    if (S_ISLNK(before[path].st_mode)) {
      EXPECT_EQ(fs::read_symlink(root / "copy" / path), fs::read_symlink(source / path)) << path;
    }
  }
  // The sparse file's holes stay holes: its copy takes about the blocks of the original (a few),
  // not its 64 MiB.
  EXPECT_EQ(after["sparse.bin"].st_size, 64 << 20);
  EXPECT_LT(after["sparse.bin"].st_blocks * 512, before["sparse.bin"].st_blocks * 512 + (1 << 20))
      << after["sparse.bin"].st_blocks;
  Paths copied = serialWalk(root / "copy");
  std::sort(items.begin(), items.end());
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, items);
  EXPECT_EQ(statusOf(root / "copy").st_mode, statusOf(source).st_mode);
}

// Binds a socket at `path`: a socket cannot be copied, so a copy that meets it fails there.
platform::FileDescriptor socketAt(const fs::path& path) {
  platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string text = path.string();
  EXPECT_LT(text.size(), sizeof address.sun_path);
  text.copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return listener;
}

TEST_F(FileTreeTest, ACopyThatFailsAnywhereLeavesNothingBehind) {
  for (const char* where : {"a0/b0/c0", "a2/b3", "a5/b5/c5", ""}) {
    test::TemporaryFolder scratch;
    fs::path source = fs::canonical(scratch.path()) / "s";
    makeManyFolders(source);
    platform::FileDescriptor listener = socketAt(source / where / "sock");
    Paths items = serialWalk(source);
    EXPECT_FALSE(copyItem(source.string(), (root / "copy").string())) << where;
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "copy"))) << where;
    EXPECT_EQ(serialWalk(source), items) << "the source is left as it was";
  }
}

// Runs the probe with `arguments` as an unprivileged user and answers what it printed.
class UnprivilegedProbe {
 public:
  UnprivilegedProbe() {
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return;
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    prefix_ = {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
               "--clear-groups", "--"};
  }
  // Why it cannot run, or the empty text.
  std::string unavailable() const {
    if (::geteuid() != 0) return "";
    if (prefix_.empty()) return "there is no user nobody";
    return ::access("/usr/bin/setpriv", X_OK) == 0 || ::access("/bin/setpriv", X_OK) == 0
               ? ""
               : "setpriv is needed to run the probe as an unprivileged user";
  }
  // Gives the tree below `path` to the probe's user.
  void own(const fs::path& path) const {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(path.c_str(), uid_, gid_), 0);
    for (const auto& entry : fs::recursive_directory_iterator(path))
      ASSERT_EQ(::lchown(entry.path().c_str(), uid_, gid_), 0) << entry.path();
  }
  std::string run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = prefix_;
    command.push_back((fs::read_symlink("/proc/self/exe").parent_path() / "file_tree_probe"));
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    platform::FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    pid_t pid = 0;
    int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return "cannot start " + command.front();
    writeEnd.reset();
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<size_t>(got));
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    return output;
  }

 private:
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::vector<std::string> prefix_;
};

// The probe's walk output: its parallel walk's paths, then its serial walk's.
std::pair<Paths, Paths> walksOf(const std::string& output) {
  std::pair<Paths, Paths> walks;
  Paths* into = &walks.first;
  for (size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos;
       start = end + 1) {
    if (end == start)
      into = &walks.second;
    else
      into->push_back(output.substr(start, end - start));
  }
  return walks;
}

class UnprivilegedFileTreeTest : public FileTreeTest {
 protected:
  void SetUp() override {
    if (std::string why = probe.unavailable(); !why.empty()) GTEST_SKIP() << why;
    fs::permissions(root, fs::perms(0755));
  }
  UnprivilegedProbe probe;
};

TEST_F(UnprivilegedFileTreeTest, FoldersThatCannotBeOpenedAreListedWithoutWhatTheyHold) {
  fs::path tree = root / "tree";
  makeManyFolders(tree / "readable");
  write(tree / "shut/hidden.txt", "hidden");
  write(tree / "listable/inner.txt", "inner");
  write(tree / "listable/deeper/deepest.txt", "deepest");
  probe.own(tree);
  fs::permissions(tree / "shut", fs::perms::none);
  fs::permissions(tree / "listable", fs::perms(0444));  // names can be read, nothing opened

  auto [parallel, serial] = walksOf(probe.run({"walk", tree.string()}));
  EXPECT_EQ(parallel, serial);
  for (const char* listed :
       {"shut", "listable/inner.txt", "listable/deeper", "readable/a5/b5/c5/file5.txt"})
    EXPECT_NE(std::find(parallel.begin(), parallel.end(), listed), parallel.end()) << listed;
  EXPECT_FALSE(mentions(parallel, "hidden")) << "a closed folder is not entered";
  EXPECT_FALSE(mentions(parallel, "deepest")) << "nor one that cannot be reached";
}

TEST_F(UnprivilegedFileTreeTest, ReadOnlyFoldersAreCopiedAndUnreadableItemsFailTheWholeCopy) {
  fs::path out = root / "out";
  fs::create_directories(out);
  write(root / "locked/sub/deep.txt", "deep");
  write(root / "with-shut-folder/shut/in.txt", "in");
  write(root / "with-closed-file/z.txt", "closed");
  struct Case {
    const char* source;
    const char* unreadable;  // in the source, none when empty
  };
  const Case cases[] = {
      {"locked", ""}, {"with-shut-folder", "shut"}, {"with-closed-file", "z.txt"}};
  probe.own(out);
  for (const Case& each : cases) {
    fs::path source = root / each.source;
    // Read-only folders beside the unreadable item: a copy removed after a failure must be
    // able to empty those it has finished.
    for (int folder = 0; folder < 20; ++folder)
      write(source / ("ro" + std::to_string(folder)) / "file.txt", "read-only");
    probe.own(source);
    for (int folder = 0; folder < 20; ++folder)
      fs::permissions(source / ("ro" + std::to_string(folder)), fs::perms(0555));
    if (*each.unreadable) fs::permissions(source / each.unreadable, fs::perms::none);
  }
  fs::permissions(root / "locked/sub", fs::perms(0555));
  fs::permissions(root / "locked", fs::perms(0555));

  for (const Case& each : cases) {
    fs::path copy = out / each.source;
    std::string answer = probe.run({"copy", (root / each.source).string(), copy.string()});
    if (!*each.unreadable) {
      EXPECT_EQ(answer, "copied\n");
      EXPECT_EQ(read(copy / "sub/deep.txt"), "deep");
      EXPECT_EQ(statusOf(copy / "sub").st_mode & 07777, 0555u);
      EXPECT_EQ(statusOf(copy).st_mode & 07777, 0555u);
    } else {
      EXPECT_EQ(answer, "failed\n") << each.source;
      EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << each.source;
    }
  }
}

}  // namespace
}  // namespace tavrin::files
