/*
 * Opens, cuts and fills files through raw descriptors. Openings by path go through openForWriting,
 * and failures come back as invalid descriptors or error numbers, except that cutFile throws once
 * it has a regular file open. Replacing content overwrites from offset zero and cuts the leftover
 * tail last. The copy tries sendfile first and falls back to a buffer and writeAll, and both count
 * from the start of the file so that the final cut fits.
 */
#include "writer/file_output.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

namespace tavrin::writer {

namespace {
// Opening never waits: a named pipe without a reader fails at once instead of freezing the
// page. Writes through the descriptor block as usual.
platform::FileDescriptor openForWriting(const std::string& path, int flags, mode_t mode = 0) {
  platform::FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags, mode));
  if (file.valid()) ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}
}  // namespace

std::uint64_t cutFile(const std::string& path, std::uint64_t position) {
  platform::FileDescriptor file = openForWriting(path, 0);
  struct stat status;
  // The type is checked on the open descriptor, so the file tested is the one that gets cut, even
  // if the path is renamed meanwhile.
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  // off_t is signed: a larger position would turn negative in the cast below, so it becomes EFBIG
  // without a try.
  int error = position > static_cast<std::uint64_t>(INT64_MAX) ? EFBIG : 0;
  if (!error && ::ftruncate(file.get(), static_cast<off_t>(position)) != 0) error = errno;
  if (error)
    throw std::system_error(error, std::generic_category(), "cannot set the length of " + path);
  if (::fsync(file.get()) != 0) {
    // Saved first, because building the message may change errno.
    error = errno;
    throw std::system_error(error, std::generic_category(), "cannot flush " + path);
  }
  return position;
}

int createForWriting(const std::string& path) {
  platform::FileDescriptor file = openForWriting(path, O_CREAT, 0600);
  return file.valid() ? 0 : errno;
}

platform::FileDescriptor openOutputStream(const std::string& path, Append append) {
  return openForWriting(path, O_CREAT | (append == Append::Yes ? O_APPEND : O_TRUNC), 0600);
}

platform::FileDescriptor openForReplacing(const std::string& path) {
  return openForWriting(path, O_CREAT, 0600);
}

namespace {
// The file `fd` is open on, opened anew through the process's own descriptor folder.
platform::FileDescriptor reopened(int fd, int flags) {
  // Opening this entry makes a new open file description, which dup would not, and it reaches the
  // same file even after its path was renamed or removed.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return platform::FileDescriptor(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY));
}
}  // namespace

platform::FileDescriptor writeOnlyCopy(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return reopened(fd, O_WRONLY);
}

platform::FileDescriptor readableCopy(int fd) { return reopened(fd, O_RDONLY); }

namespace {
// Runs `write` from offset zero, then cuts a regular file to the count it reports, after an error
// too: 4 bytes written over 10 leave a file of 4. Pipes and devices skip both steps. An error from
// `write` is kept over one from the cut.
template <typename Write>
WriteOutcome replaceWith(int fd, Write write) {
  struct stat status;
  bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && ::lseek(fd, 0, SEEK_SET) != 0) return WriteOutcome{0, errno};
  WriteOutcome outcome = write();
  if (regular && ::ftruncate(fd, static_cast<off_t>(outcome.written)) != 0 && !outcome.error)
    outcome.error = errno;
  return outcome;
}

// Through a buffer, where the kernel cannot copy from file to file.
WriteOutcome copyThroughBuffer(int fd, int source, off_t at, std::uint64_t size) {
  // Counts from `at`, what sendfile has already moved, so the result covers the whole copy and not
  // just this part.
  WriteOutcome outcome{static_cast<std::uint64_t>(at), 0};
  std::string buffer(std::min<std::uint64_t>(size, 1 << 20), '\0');
  while (outcome.written < size && !outcome.error) {
    ssize_t got = ::pread(source, buffer.data(),
                          std::min<std::uint64_t>(buffer.size(), size - outcome.written),
                          static_cast<off_t>(outcome.written));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A source that ends before `size` bytes sets no errno, so EIO reports it.
      outcome.error = got < 0 ? errno : EIO;
      break;
    }
    WriteOutcome piece = writeAll(fd, std::string_view(buffer.data(), static_cast<size_t>(got)));
    // A piece cut off by an error still counts, since those bytes are in the file.
    outcome.written += piece.written;
    outcome.error = piece.error;
  }
  return outcome;
}
}  // namespace

WriteOutcome replaceContentFrom(int fd, int source, std::uint64_t size) {
  return replaceWith(fd, [&] {
    off_t at = 0;
    while (static_cast<std::uint64_t>(at) < size) {
      // The kernel advances `at` by what it sent and leaves the source's own offset alone. One
      // call may send less than asked, hence the loop.
      ssize_t sent = ::sendfile(fd, source, &at, size - static_cast<std::uint64_t>(at));
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EINVAL || errno == ENOSYS))
        return copyThroughBuffer(fd, source, at, size);
      if (sent <= 0) return WriteOutcome{static_cast<std::uint64_t>(at), sent < 0 ? errno : EIO};
    }
    return WriteOutcome{size, 0};
  });
}

WriteOutcome writeAll(int fd, std::string_view bytes) {
  WriteOutcome outcome;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing would take nothing again.
      outcome.error = written < 0 ? errno : EIO;
      break;
    }
    outcome.written += static_cast<std::uint64_t>(written);
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return outcome;
}

}  // namespace tavrin::writer
