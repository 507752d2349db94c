#include "files/subpath_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/folder_listing.h"

namespace tavrin::files {

namespace {
using platform::FolderListing;

// One open folder of the walk and where its entries' names start in the relative path.
struct Level {
  FolderListing listing;
  size_t prefixLength;
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool isRealFolder(int folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat status {};
  return ::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

FolderListing openBelow(int folder, const char* name) {
  int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* listing = ::fdopendir(fd);
  if (!listing) ::close(fd);
  return FolderListing(listing);
}
}  // namespace

bool forEachSubpath(const std::string& folder,
                    const std::function<void(std::string_view relativePath)>& visit) {
  FolderListing root(::opendir(folder.c_str()));
  if (!root) return false;
  std::vector<Level> levels;
  levels.push_back(Level{std::move(root), 0});
  std::string path;
  while (!levels.empty()) {
    Level& level = levels.back();
    dirent* entry = ::readdir(level.listing.get());
    if (!entry) {
      levels.pop_back();
      continue;
    }
    if (isDotOrDotDot(entry->d_name)) continue;
    path.resize(level.prefixLength);
    path.append(entry->d_name);
    visit(path);
    int folderFd = ::dirfd(level.listing.get());
    if (!isRealFolder(folderFd, *entry)) continue;
    if (FolderListing below = openBelow(folderFd, entry->d_name)) {
      path.push_back('/');
      levels.push_back(Level{std::move(below), path.size()});
    }
  }
  return true;
}

}  // namespace tavrin::files
