#include "files/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "files/task_group.h"
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"

namespace tavrin::files {

namespace {
using platform::FileDescriptor;
using platform::FolderListing;

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Whether reflinks are still worth asking for: a file system that has none says so once.
class Reflinks {
 public:
  bool clone(int from, int to) {
    if (!worthTrying_.load(std::memory_order_relaxed)) return false;
    if (::ioctl(to, FICLONE, from) == 0) return true;
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EXDEV || errno == ENOSYS)
      worthTrying_.store(false, std::memory_order_relaxed);
    return false;
  }

 private:
  std::atomic<bool> worthTrying_{true};
};

// Where the file systems cannot copy in the kernel, plain reads and writes copy the bytes from
// `offset` up to `end`, or up to the end of the file if that comes first.
bool readAndWrite(int from, int to, off_t offset, off_t end) {
  std::vector<char> buffer(1 << 20);
  while (offset < end) {
    size_t wanted = static_cast<size_t>(std::min<off_t>(end - offset, buffer.size()));
    ssize_t got = ::pread(from, buffer.data(), wanted, offset);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put =
          ::pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), offset + done);
      if (put < 0 && errno != EINTR) return false;
      if (put > 0) done += put;
    }
    offset += got;
  }
  return true;
}

// Copies the bytes from `offset` up to `end` (or the end of the file) to the same place in `to`;
// copy_file_range keeps them in the kernel.
bool copyRange(int from, int to, off_t offset, off_t end) {
  while (offset < end) {
    off_t in = offset, out = offset;
    ssize_t copied = ::copy_file_range(
        from, &in, to, &out, static_cast<size_t>(std::min<off_t>(end - offset, 1 << 30)), 0);
    if (copied == 0) return true;
    if (copied > 0) {
      offset += copied;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    return readAndWrite(from, to, offset, end);
  }
  return true;
}

// Copies only the stretches of data between the holes that SEEK_DATA and SEEK_HOLE find, and
// then gives the copy the file's length, so that the holes of a sparse file stay holes. Where
// the file system cannot tell holes, the rest is copied as data.
bool copyAroundHoles(int from, int to, off_t size) {
  for (off_t offset = 0; offset < size;) {
    off_t data = ::lseek(from, offset, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) return copyRange(from, to, offset, size) && ::ftruncate(to, size) == 0;
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0) return false;
    if (!copyRange(from, to, data, hole)) return false;
    offset = hole;
  }
  return ::ftruncate(to, size) == 0;
}

// A reflink shares the data and keeps the holes by itself; otherwise the data is copied around
// the holes. A file that tells no length, as those of /proc, is read to its end.
bool copyData(int from, int to, Reflinks& reflinks) {
  if (reflinks.clone(from, to)) return true;
  struct stat status {};
  if (::fstat(from, &status) != 0) return false;
  if (status.st_size == 0) return copyRange(from, to, 0, std::numeric_limits<off_t>::max());
  return copyAroundHoles(from, to, status.st_size);
}

struct Times {
  timespec values[2];
  explicit Times(const struct stat& status) : values{status.st_atim, status.st_mtim} {}
};

bool copyFile(int fromFolder, const char* fromName, int toFolder, const char* toName,
              const struct stat& status, Reflinks& reflinks, bool& made) {
  FileDescriptor from(::openat(fromFolder, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.valid()) return false;
  FileDescriptor to(
      ::openat(toFolder, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!to.valid()) return false;
  made = true;
  Times times(status);
  return copyData(from.get(), to.get(), reflinks) &&
         ::fchmod(to.get(), status.st_mode & 07777) == 0 && ::futimens(to.get(), times.values) == 0;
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

// A pipe is made anew and then given the mode and times of the original, as a file is. Opened
// for reading without waiting, a pipe opens at once even with no writer.
bool copyPipe(int toFolder, const char* toName, const struct stat& status, bool& made) {
  if (::mkfifoat(toFolder, toName, 0600) != 0) return false;
  made = true;
  FileDescriptor pipe(::openat(toFolder, toName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!pipe.valid()) return false;
  Times times(status);
  return ::fchmod(pipe.get(), status.st_mode & 07777) == 0 &&
         ::futimens(pipe.get(), times.values) == 0;
}

// A folder tree copied by a task group: each folder is listed by one task, which copies links
// and pipes at once and hands every file and folder below to a task of its own. A folder gets
// its permissions and times when the last of its entries is done. The first failure cancels
// what has not started.
class TreeCopy {
 public:
  bool copy(int fromFolder, const char* fromName, int toFolder, const char* toName,
            const struct stat& status, bool& made) {
    if (SharedFolder top =
            openFolder(fromFolder, fromName, toFolder, toName, status, nullptr, made))
      list(top);
    else
      fail();
    tasks_.run();
    return !failed_.load();
  }

 private:
  // Enough waiting work for every thread, and a bound on the memory a folder of a great many
  // large files would otherwise take.
  static constexpr size_t kMostWaitingFiles = 512;

  // A folder being copied. Its tasks hold it, and it holds the folder that contains it, until
  // the last entry below it is done.
  struct Folder {
    FolderListing from;
    int fromFd = -1;  // the listing's, for opening what it lists
    FileDescriptor to;
    struct stat status;
    std::shared_ptr<Folder> container;
    std::atomic<size_t> unfinished{1};  // its listing, and each entry handed to a task
  };
  using SharedFolder = std::shared_ptr<Folder>;

  SharedFolder openFolder(int fromFolder, const char* fromName, int toFolder, const char* toName,
                          const struct stat& status, SharedFolder container, bool& made) {
    FileDescriptor from(
        ::openat(fromFolder, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.valid()) return nullptr;
    auto folder = std::make_shared<Folder>();
    folder->from.reset(::fdopendir(from.get()));
    if (!folder->from) return nullptr;
    folder->fromFd = from.release();
    // Owner-only until it is filled, so that a read-only source folder can still be copied.
    if (::mkdirat(toFolder, toName, 0700) != 0) return nullptr;
    made = true;
    folder->to.reset(::openat(toFolder, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder->to.valid()) return nullptr;
    folder->status = status;
    folder->container = std::move(container);
    return folder;
  }

  void list(const SharedFolder& folder) {
    DIR* listing = folder->from.get();
    while (!failed_.load(std::memory_order_relaxed)) {
      errno = 0;
      dirent* entry = ::readdir(listing);
      if (!entry) {
        if (errno != 0) fail();
        break;
      }
      if (isDotOrDotDot(entry->d_name)) continue;
      struct stat child {};
      if (::fstatat(folder->fromFd, entry->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0 ||
          !copyChild(folder, entry->d_name, child)) {
        fail();
        break;
      }
    }
    entryDone(folder);
  }

  // Copies a link or a pipe at once and hands a file or a folder to a task; false when the
  // entry cannot be copied.
  bool copyChild(const SharedFolder& folder, const char* name, const struct stat& status) {
    int fromFd = folder->fromFd;
    bool made = false;
    switch (status.st_mode & S_IFMT) {
      case S_IFREG:
        // With this much work waiting every thread is busy: the listing copies the file itself
        // rather than holding yet another task in memory.
        if (tasks_.waiting() >= kMostWaitingFiles)
          return copyFile(fromFd, name, folder->to.get(), name, status, reflinks_, made);
        [[fallthrough]];
      case S_IFDIR:
        ++folder->unfinished;
        tasks_.add(
            [this, folder, name = std::string(name), status] { copyInTask(folder, name, status); });
        return true;
      case S_IFLNK:
        return copyLink(fromFd, name, folder->to.get(), name, status, made);
      case S_IFIFO:
        return copyPipe(folder->to.get(), name, status, made);
      default:
        // Sockets and devices belong to whoever made them; they are not copied.
        return false;
    }
  }

  void copyInTask(const SharedFolder& folder, const std::string& name, const struct stat& status) {
    int fromFd = folder->fromFd;
    bool made = false;
    if (S_ISDIR(status.st_mode)) {
      SharedFolder below =
          openFolder(fromFd, name.c_str(), folder->to.get(), name.c_str(), status, folder, made);
      if (below)
        list(below);
      else
        fail();
      return;
    }
    if (!copyFile(fromFd, name.c_str(), folder->to.get(), name.c_str(), status, reflinks_, made))
      fail();
    entryDone(folder);
  }

  // One entry of `folder` is done; the folder, and each folder that contains it, whose last
  // entry this was gets its permissions and times.
  void entryDone(SharedFolder folder) {
    while (folder && --folder->unfinished == 0) {
      if (failed_.load()) return;
      Times times(folder->status);
      if (::fchmod(folder->to.get(), folder->status.st_mode & 07777) != 0 ||
          ::futimens(folder->to.get(), times.values) != 0) {
        fail();
        return;
      }
      folder = folder->container;
    }
  }

  void fail() {
    failed_.store(true);
    tasks_.cancel();
  }

  Reflinks reflinks_;
  std::atomic<bool> failed_{false};
  TaskGroup tasks_;  // last, so that its helpers are joined before what they use goes
};
}  // namespace

bool copyEntry(int fromFolder, const char* fromName, int toFolder, const char* toName,
               const struct stat& status, bool& made) {
  Reflinks reflinks;
  switch (status.st_mode & S_IFMT) {
    case S_IFREG:
      return copyFile(fromFolder, fromName, toFolder, toName, status, reflinks, made);
    case S_IFDIR:
      return TreeCopy().copy(fromFolder, fromName, toFolder, toName, status, made);
    case S_IFLNK:
      return copyLink(fromFolder, fromName, toFolder, toName, status, made);
    case S_IFIFO:
      return copyPipe(toFolder, toName, status, made);
    default:
      return false;
  }
}

}  // namespace tavrin::files
