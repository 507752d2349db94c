#include "server/document_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>
#include <unordered_map>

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

// What a file's status tells of which file it is and who may read it: another file in its
// place, a changed owner, mode or ACL, or a new name or link all change it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  mode_t mode;
  uid_t owner;
  gid_t group;
  timespec changed;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && mode == other.mode &&
           owner == other.owner && group == other.group && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// Status of `name` itself in the folder `folder` (a symbolic link is not followed); none when
// it is not a regular file.
std::optional<FileIdentity> regularFileIdentity(int folder, const char* name, uint64_t& size) {
  struct stat status {};
  if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 ||
      !S_ISREG(status.st_mode))
    return std::nullopt;
  size = static_cast<uint64_t>(status.st_size);
  return FileIdentity{status.st_dev, status.st_ino, status.st_mode,
                      status.st_uid, status.st_gid, status.st_ctim};
}

// A change of a file's status soon after it was looked at may carry the same change time as
// the status seen then (file systems count time in steps of up to two seconds), so a file is
// kept open only once its last change lies this long in the past.
constexpr time_t kSettledSeconds = 2;

bool hasSettled(const struct stat& status) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return status.st_ctim.tv_sec + kSettledSeconds <= now.tv_sec;
}

// The files directly in the document root that this thread opened, kept open for the next
// request. Each use looks the name up again (one fstatat, against the open, status and close
// of a fresh look-up): the file is used only while the name is still that same regular file,
// unchanged in owner, mode and change time. A name of one step has no folder or link on the
// way that could lead out of the root, so the look-up is as confined as the first open.
// Deeper names are opened every time. A server's loop threads serve that one server alone.
class OpenFiles {
 public:
  std::optional<DocumentFile> find(int root, const std::string& relative) {
    if (root != root_ || !isOneStep(relative)) return std::nullopt;
    auto kept = files_.find(relative);
    if (kept == files_.end()) return std::nullopt;
    uint64_t size = 0;
    std::optional<FileIdentity> now = regularFileIdentity(root, relative.c_str() + 1, size);
    if (!now || !(*now == kept->second.identity)) {
      files_.erase(kept);
      return std::nullopt;
    }
    return DocumentFile{relative, kept->second.descriptor, size};
  }

  // `opened` is the status of the file's descriptor.
  void keep(int root, const DocumentFile& file, const struct stat& opened) {
    if (root < 0 || !isOneStep(file.relative) || !hasSettled(opened)) return;
    if (root != root_) {
      files_.clear();
      root_ = root;
    }
    // What was opened must be the file the name itself names, not one a link leads to.
    uint64_t size = 0;
    std::optional<FileIdentity> named = regularFileIdentity(root, file.relative.c_str() + 1, size);
    if (!named || !(*named == FileIdentity{opened.st_dev, opened.st_ino, opened.st_mode,
                                           opened.st_uid, opened.st_gid, opened.st_ctim}))
      return;
    if (files_.size() >= kCapacity) files_.clear();
    files_.insert_or_assign(file.relative, Kept{file.open, *named});
  }

 private:
  static constexpr size_t kCapacity = 64;
  struct Kept {
    std::shared_ptr<const platform::FileDescriptor> descriptor;
    FileIdentity identity;
  };

  static bool isOneStep(const std::string& relative) {
    return relative.size() > 1 && relative.find('/', 1) == std::string::npos;
  }

  int root_ = -1;
  std::unordered_map<std::string, Kept> files_;
};

thread_local OpenFiles openFiles;
}  // namespace

std::optional<DocumentFile> openDocumentFile(const fs::path& root, int rootDescriptor,
                                             std::string_view requestPath) {
  if (requestPath.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> relative = normalizedRelativePath(requestPath);
  if (!relative) return std::nullopt;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (std::optional<DocumentFile> kept = openFiles.find(rootDescriptor, *relative)) return kept;
    platform::FileDescriptor file =
        openWithin(root, rootDescriptor, std::string_view(*relative).substr(1));
    struct stat status {};
    if (!file.valid() || fstat(file.get(), &status) != 0) return std::nullopt;
    if (S_ISREG(status.st_mode)) {
      DocumentFile opened{std::move(*relative),
                          std::make_shared<const platform::FileDescriptor>(std::move(file)),
                          static_cast<uint64_t>(status.st_size)};
      openFiles.keep(rootDescriptor, opened, status);
      return opened;
    }
    if (!S_ISDIR(status.st_mode)) return std::nullopt;
    if (relative->size() > 1) *relative += '/';
    *relative += kIndexName;
  }
  return std::nullopt;
}

}  // namespace tavrin::server
