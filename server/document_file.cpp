#include "server/document_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace tavrin::server {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kIndexName = "index.html";
// Non-blocking, so that a named pipe or device in the folder cannot hold the thread up.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// "/" and the request path's steps, each after a "/", with "." and empty steps dropped and
// ".." applied; none when ".." would climb above the root.
std::optional<std::string> normalizedRelativePath(std::string_view path) {
  std::string relative = "/";
  relative.reserve(path.size() + 1);
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (relative.size() == 1) return std::nullopt;
      relative.resize(std::max<size_t>(relative.rfind('/'), 1));
      continue;
    }
    if (relative.size() > 1) relative += '/';
    relative += step;
  }
  return relative;
}

bool isWithin(const fs::path& candidate, const fs::path& root) {
  auto [rootEnd, candidateAt] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end();
}

std::atomic<bool> kernelResolvesBeneath{true};

// The kernel refuses, in one call, every resolution that leaves the root. It also refuses
// symbolic links with absolute targets, even to places inside the root: those, and kernels
// without openat2, take the slower way below.
enum class Beneath { Opened, Refused, Unsure };
Beneath openBeneath(int rootDescriptor, std::string_view relative, platform::FileDescriptor& out) {
  if (rootDescriptor < 0 || !kernelResolvesBeneath.load(std::memory_order_relaxed))
    return Beneath::Unsure;
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // `relative` ends a NUL-terminated text.
  const char* name = relative.empty() ? "." : relative.data();
  long descriptor = syscall(SYS_openat2, rootDescriptor, name, &how, sizeof how);
  if (descriptor >= 0) {
    out.reset(static_cast<int>(descriptor));
    return Beneath::Opened;
  }
  if (errno == ENOSYS) kernelResolvesBeneath = false;
  return errno == EXDEV || errno == ENOSYS || errno == EPERM ? Beneath::Unsure : Beneath::Refused;
}

// Resolves every symbolic link and checks the result against the root on whole path steps.
platform::FileDescriptor openByCanonicalPath(const fs::path& root, std::string_view relative) {
  std::error_code error;
  fs::path resolved = fs::canonical(root / relative, error);
  if (error || !isWithin(resolved, root)) return {};
  return platform::FileDescriptor(::open(resolved.c_str(), kOpenFlags | O_NOFOLLOW));
}

// `relative` ends a NUL-terminated text.
platform::FileDescriptor openWithin(const fs::path& root, int rootDescriptor,
                                    std::string_view relative) {
  platform::FileDescriptor file;
  switch (openBeneath(rootDescriptor, relative, file)) {
    case Beneath::Opened:
      return file;
    case Beneath::Refused:
      return {};
    case Beneath::Unsure:
      break;
  }
  return openByCanonicalPath(root, relative);
}
}  // namespace

std::optional<DocumentFile> openDocumentFile(const fs::path& root, int rootDescriptor,
                                             std::string_view requestPath) {
  if (requestPath.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> relative = normalizedRelativePath(requestPath);
  if (!relative) return std::nullopt;
  for (int attempt = 0; attempt < 2; ++attempt) {
    platform::FileDescriptor file =
        openWithin(root, rootDescriptor, std::string_view(*relative).substr(1));
    struct stat status {};
    if (!file.valid() || fstat(file.get(), &status) != 0) return std::nullopt;
    if (S_ISREG(status.st_mode))
      return DocumentFile{std::move(*relative), std::move(file),
                          static_cast<uint64_t>(status.st_size)};
    if (!S_ISDIR(status.st_mode)) return std::nullopt;
    if (relative->size() > 1) *relative += '/';
    *relative += kIndexName;
  }
  return std::nullopt;
}

}  // namespace tavrin::server
