/*
 * Replaces a file as a whole, so that a reader finds either the old content or the new. The bytes
 * go to a new file in the same folder, which is flushed, closed and then renamed over the target.
 * A failure up to the rename leaves the target as it was.
 */
#include "platform/atomic_file.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tavrin::platform {

namespace {
std::string describeErrno(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked: after 4 of 10, the loop goes on with the other 6. An
    // interrupted call is repeated with the same bytes.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Opens a file that did not exist beside `path`, named ".NAME.XXXXXX"; mkstemp would make
// it 0600 whatever the umask says. Fills `name` with its path.
int createSibling(const std::filesystem::path& folder, const std::filesystem::path& path,
                  mode_t mode, std::string& name) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'x');
    // sizeof counts the closing NUL, hence the minus one: 62 letters, indexes 0 to 61.
    for (char& letter : suffix) letter = kLetters[random() % (sizeof kLetters - 1)];
    name = (folder / ("." + path.filename().string() + "." + suffix)).string();
    // O_EXCL refuses a name already in use, even by a link. Only that case draws a new suffix;
    // other errors return at once.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}
}  // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t newFileMode) {
  // A bare "notes.txt" has no parent, so "." stands in. The folder must be the target's own, since
  // rename cannot cross file systems.
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  struct stat existing {};
  bool replacing = ::stat(path.c_str(), &existing) == 0;
  std::string pattern;
  // A replacement stays private to its owner until the old mode is copied below.
  FileDescriptor temporary(createSibling(folder, path, replacing ? 0600 : newFileMode, pattern));
  if (temporary.get() < 0) return describeErrno("cannot create a file beside", path);
  // The failure text is built before this runs, so unlink cannot change the errno it reports.
  auto discard = [&](const std::string& failure) {
    ::unlink(pattern.c_str());
    return failure;
  };
  if (replacing && ::fchmod(temporary.get(), existing.st_mode & 0777) != 0)
    return discard(describeErrno("cannot set mode of", path));
  if (!writeAll(temporary.get(), bytes)) return discard(describeErrno("cannot write", path));
  // Must come before the rename; otherwise a crash could leave the target's name on incomplete
  // data.
  if (::fsync(temporary.get()) != 0) return discard(describeErrno("cannot flush", path));
  if (::close(temporary.release()) != 0) return discard(describeErrno("cannot close", path));
  if (::rename(pattern.c_str(), path.c_str()) != 0)
    return discard(describeErrno("cannot replace", path));
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Makes the rename itself last through a crash. The new file is already in place, so a failure
  // here is not reported.
  if (directory.get() >= 0) ::fsync(directory.get());
  return std::nullopt;
}

}  // namespace tavrin::platform
