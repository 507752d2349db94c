#include "files/file_system_items.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"

namespace tavrin::files {

namespace {
using platform::FileDescriptor;
using platform::FolderListing;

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
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// copy_file_range keeps the data in the kernel; where the file systems cannot do that, plain
// reads and writes take over.
bool copyData(int from, int to) {
  for (;;) {
    ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) return false;
      if (put > 0) done += put;
    }
  }
}

struct Times {
  timespec values[2];
  explicit Times(const struct stat& status) : values{status.st_atim, status.st_mtim} {}
};

bool copyEntry(int fromFolder, const char* fromName, int toFolder, const char* toName,
               const struct stat& status, bool& made);

bool copyFile(int fromFolder, const char* fromName, int toFolder, const char* toName,
              const struct stat& status, bool& made) {
  FileDescriptor from(::openat(fromFolder, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.valid()) return false;
  FileDescriptor to(
      ::openat(toFolder, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!to.valid()) return false;
  made = true;
  Times times(status);
  return copyData(from.get(), to.get()) && ::fchmod(to.get(), status.st_mode & 07777) == 0 &&
         ::futimens(to.get(), times.values) == 0;
}

bool copyFolder(int fromFolder, const char* fromName, int toFolder, const char* toName,
                const struct stat& status, bool& made) {
  FileDescriptor from(
      ::openat(fromFolder, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.valid()) return false;
  FolderListing listing(::fdopendir(from.get()));
  if (!listing) return false;
  from.release();
  // Owner-only until it is filled, so that a read-only source folder can still be copied.
  if (::mkdirat(toFolder, toName, 0700) != 0) return false;
  made = true;
  FileDescriptor to(::openat(toFolder, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to.valid()) return false;
  int fromFd = ::dirfd(listing.get());
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(listing.get());
    if (!entry) {
      if (errno != 0) return false;
      break;
    }
    if (isDotOrDotDot(entry->d_name)) continue;
    struct stat child {};
    if (::fstatat(fromFd, entry->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) return false;
    bool childMade = false;
    if (!copyEntry(fromFd, entry->d_name, to.get(), entry->d_name, child, childMade)) return false;
  }
  Times times(status);
  return ::fchmod(to.get(), status.st_mode & 07777) == 0 && ::futimens(to.get(), times.values) == 0;
}

bool copyLink(int fromFolder, const char* fromName, int toFolder, const char* toName,
              const struct stat& status, bool& made) {
  std::vector<char> target(static_cast<size_t>(status.st_size) + 2);
  for (;;) {
    ssize_t length = ::readlinkat(fromFolder, fromName, target.data(), target.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < target.size()) {
      target[static_cast<size_t>(length)] = 0;
      break;
    }
    target.resize(target.size() * 2);
  }
  if (::symlinkat(target.data(), toFolder, toName) != 0) return false;
  made = true;
  Times times(status);
  return ::utimensat(toFolder, toName, times.values, AT_SYMLINK_NOFOLLOW) == 0;
}

bool copyEntry(int fromFolder, const char* fromName, int toFolder, const char* toName,
               const struct stat& status, bool& made) {
  switch (status.st_mode & S_IFMT) {
    case S_IFREG:
      return copyFile(fromFolder, fromName, toFolder, toName, status, made);
    case S_IFDIR:
      return copyFolder(fromFolder, fromName, toFolder, toName, status, made);
    case S_IFLNK:
      return copyLink(fromFolder, fromName, toFolder, toName, status, made);
    case S_IFIFO:
      if (::mkfifoat(toFolder, toName, status.st_mode & 07777) != 0) return false;
      made = true;
      return true;
    default:
      // Sockets and devices belong to whoever made them; they are not copied.
      return false;
  }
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
  return (inner + '/').starts_with(outer);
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
  if (S_ISDIR(status.st_mode) && liesWithin(from, toFolder)) return false;
  FileDescriptor folder(::open(toFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return false;
  bool made = false;
  if (copyEntry(AT_FDCWD, from.c_str(), folder.get(), toName.c_str(), status, made)) return true;
  if (made) removeItem(to);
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
  return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

}  // namespace tavrin::files
