/*
 * Copies, moves and removes files, folders and links with POSIX calls, keeping no state between
 * calls. The operations lean on one another: a move that cannot rename across file systems becomes
 * a copy followed by a removal, and a copy that fails after making something removes it again. All
 * three cut final slashes first, because the kernel would follow a link written as "link/".
 */
#include "files/file_system_items.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "files/tree_copy.h"
#include "platform/file_descriptor.h"

namespace tavrin::files {

namespace {
using platform::FileDescriptor;

std::string withoutFinalSlashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

struct FolderAndName {
  std::string folder;
  std::string name;
};

FolderAndName split(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // "/a" gives "/" and "a", since an empty folder part would not name the root; "/x/y" gives "/x"
  // and "y".
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool liesWithin(const std::string& folder, const std::string& candidate) {
  std::string outer = canonical(folder);
  std::string inner = canonical(candidate);
  if (outer.empty() || inner.empty()) return false;
  if (!outer.ends_with('/')) outer += '/';
  // The added slashes make whole names match: "/a/bc/" does not start with "/a/b/", while "/a/b/"
  // itself does and so counts as inside.
  return (inner + '/').starts_with(outer);
}
// Folders of a failed copy that were already done carry their source's mode, which may be
// read-only; their owner gets writing back first, so that the copy can be emptied.
void removeFailedCopy(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error, ignored;
  for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    // The iterator opens this folder only at the increment, so the rights must be added before it.
    if (entry->symlink_status(ignored).type() == fs::file_type::directory)
      fs::permissions(entry->path(), fs::perms::owner_all,
                      fs::perm_options::add | fs::perm_options::nofollow, ignored);
  }
  removeItem(path);
}
}  // namespace

bool itemExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool copyItem(const std::string& source, const std::string& destination) {
  std::string from = withoutFinalSlashes(source);
  std::string to = withoutFinalSlashes(destination);
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) return false;
  auto [toFolder, toName] = split(to);
  // The destination is not expected to exist yet and could not be resolved, so its folder is
  // tested: copying /a to /a/b/c finds /a/b within /a.
  if (S_ISDIR(status.st_mode) && liesWithin(from, toFolder)) return false;
  FileDescriptor folder(::open(toFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return false;
  bool made = false;
  if (copyEntry(AT_FDCWD, from.c_str(), folder.get(), toName.c_str(), status, made)) return true;
  // Without this test, a copy that failed before making anything would delete whatever already
  // stood at the destination.
  if (made) removeFailedCopy(to);
  return false;
}

bool moveItem(const std::string& source, const std::string& destination) {
  std::string from = withoutFinalSlashes(source);
  std::string to = withoutFinalSlashes(destination);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) return copyItem(from, to) && removeItem(from);
  // File systems without RENAME_NOREPLACE answer EINVAL; test for the destination instead.
  if (errno == EINVAL && !itemExists(to)) return ::rename(from.c_str(), to.c_str()) == 0;
  return false;
}

bool removeItem(const std::string& path) {
  std::error_code error;
  auto removed = std::filesystem::remove_all(withoutFinalSlashes(path), error);
  // remove_all reports a missing item as 0 removed without an error; that counts as a failure
  // here.
  return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

}  // namespace tavrin::files
