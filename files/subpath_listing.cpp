#include "files/subpath_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "files/task_group.h"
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

// What the parallel walk keeps of one folder: the items kept and the folders below, in the
// order the file system listed them, so that the answer can be put in forEachSubpath's order.
struct ListedFolder {
  struct Item {
    std::string keptPath;           // empty when the item was not kept
    ListedFolder* below = nullptr;  // set for a folder; stays empty when it cannot be opened
  };
  std::vector<Item> items;
};

class ParallelWalk {
 public:
  explicit ParallelWalk(const std::function<bool(std::string_view)>& keep) : keep_(keep) {}

  std::optional<std::vector<std::string>> run(const std::string& folder) {
    FolderListing root(::opendir(folder.c_str()));
    if (!root) return std::nullopt;
    ListedFolder& top = newFolder();
    list(std::make_shared<FolderListing>(std::move(root)), "", top);
    tasks_.run();
    return inListingOrder(top);
  }

 private:
  using SharedListing = std::shared_ptr<const FolderListing>;

  // Lists one folder into `into` and hands each folder below it to the task group. A task holds
  // the listing it opens its folder in, never more, so a loop of links cannot be entered and
  // few folders stay open.
  void list(const SharedListing& listing, const std::string& prefix, ListedFolder& into) {
    int folderFd = ::dirfd(listing->get());
    std::string path = prefix;
    while (dirent* entry = ::readdir(listing->get())) {
      if (isDotOrDotDot(entry->d_name)) continue;
      path.resize(prefix.size());
      path.append(entry->d_name);
      ListedFolder::Item item;
      if (keep_(path)) item.keptPath = path;
      if (isRealFolder(folderFd, *entry)) item.below = &listBelow(listing, entry->d_name, path);
      if (!item.keptPath.empty() || item.below) into.items.push_back(std::move(item));
    }
  }

  ListedFolder& listBelow(const SharedListing& listing, const char* name, const std::string& path) {
    ListedFolder& below = newFolder();
    tasks_.add([this, listing, name = std::string(name), prefix = path + '/', &below] {
      if (FolderListing opened = openBelow(::dirfd(listing->get()), name.c_str()))
        list(std::make_shared<FolderListing>(std::move(opened)), prefix, below);
    });
    return below;
  }

  ListedFolder& newFolder() {
    std::lock_guard lock(foldersMutex_);
    return folders_.emplace_back();
  }

  static std::vector<std::string> inListingOrder(ListedFolder& top) {
    std::vector<std::string> found;
    std::vector<std::pair<ListedFolder*, size_t>> open{{&top, 0}};
    while (!open.empty()) {
      auto& [folder, next] = open.back();
      if (next == folder->items.size()) {
        open.pop_back();
        continue;
      }
      ListedFolder::Item& item = folder->items[next++];
      if (!item.keptPath.empty()) found.push_back(std::move(item.keptPath));
      if (item.below) open.emplace_back(item.below, 0);
    }
    return found;
  }

  const std::function<bool(std::string_view)>& keep_;
  std::mutex foldersMutex_;
  std::deque<ListedFolder> folders_;  // stable addresses, freed without recursion
  TaskGroup tasks_;  // last, so that its helpers are joined before what they use goes
};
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

std::optional<std::vector<std::string>> subpathsWhere(
    const std::string& folder, const std::function<bool(std::string_view relativePath)>& keep) {
  return ParallelWalk(keep).run(folder);
}

}  // namespace tavrin::files
