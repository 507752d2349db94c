/*
 * Clears a path for a replacement file, trying the trash first and unlinking only when that fails,
 * and logs which of the outcomes happened.
 */
#include "platform/replaced_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"

namespace tavrin::platform {

void setAsideReplacedFile(FileManager& files, const std::string& path) {
  struct stat status {};
  // lstat looks at a symbolic link itself, so a link to a folder counts as a file here and is not
  // left alone.
  if (::lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return;
  FileManager::Trashing trashing = files.moveToTrash(path);
  if (trashing.result == FileManager::TrashResult::Trashed) {
    log::system("the replaced file %s is in the trash", path.c_str());
    return;
  }
  if (::unlink(path.c_str()) == 0)
    log::system("the replaced file %s was deleted: the trash cannot take it (%s)", path.c_str(),
                trashing.error.c_str());
  else
    log::system(
        "the replaced file %s stays: the trash cannot take it (%s), nor can it be deleted (%s)",
        path.c_str(), trashing.error.c_str(), std::strerror(errno));
}

}  // namespace tavrin::platform
