/*
 * Answers what the process may do with an item by asking the kernel about read, write and execute
 * access under the effective ids. Deletion depends on the containing folder instead, so it is
 * worked out separately from that folder's rights, its sticky bit and the owners.
 */
#include "files/item_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::files {

namespace {
bool userMay(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

std::string withoutFinalSlashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

std::string containingFolder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool mayRemove(const std::string& path) {
  std::string item = withoutFinalSlashes(path);
  if (item == "/") return false;
  std::string folder = containingFolder(item);
  if (!userMay(folder, W_OK | X_OK)) return false;
  struct stat folderStatus {};
  struct stat itemStatus {};
  if (::stat(folder.c_str(), &folderStatus) != 0 || ::lstat(item.c_str(), &itemStatus) != 0)
    return false;
  // Without the sticky bit, write and search rights on the folder suffice. With it, as on /tmp,
  // only root, the item's owner or the folder's owner may remove the item.
  if (!(folderStatus.st_mode & S_ISVTX)) return true;
  uid_t user = ::geteuid();
  return user == 0 || itemStatus.st_uid == user || folderStatus.st_uid == user;
}
}  // namespace

ItemAccess accessOf(const std::string& path) {
  ItemAccess access;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return access;
  access.readable = userMay(path, R_OK);
  access.writable = userMay(path, W_OK);
  access.executable = userMay(path, X_OK);
  access.deletable = mayRemove(path);
  return access;
}

}  // namespace tavrin::files
