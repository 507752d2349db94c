#include "platform/atomic_file.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrin::platform {

namespace {
std::string describeErrno(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}
}  // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t mode) {
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  FileDescriptor temporary(::mkstemp(pattern.data()));
  if (temporary.get() < 0) return describeErrno("cannot create a file beside", path);
  auto discard = [&](const std::string& failure) {
    ::unlink(pattern.c_str());
    return failure;
  };
  if (::fchmod(temporary.get(), mode) != 0)
    return discard(describeErrno("cannot set mode of", path));
  if (!writeAll(temporary.get(), bytes)) return discard(describeErrno("cannot write", path));
  if (::fsync(temporary.get()) != 0) return discard(describeErrno("cannot flush", path));
  if (::close(temporary.release()) != 0) return discard(describeErrno("cannot close", path));
  if (::rename(pattern.c_str(), path.c_str()) != 0)
    return discard(describeErrno("cannot replace", path));
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return std::nullopt;
}

}  // namespace tavrin::platform
