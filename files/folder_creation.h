#pragma once
#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>

#include "platform/json.h"

namespace tavrin::files {

// The attributes that a page may give the folders it creates, as POSIX knows them.
struct FolderAttributes {
  std::optional<mode_t> permissions;
  std::optional<uid_t> owner;
  std::optional<gid_t> group;
  std::optional<timespec> modificationDate;
};

// Reads the attribute dictionary of createDir; none or null gives no attributes. The keys are
// the file manager's names:
//   NSFilePosixPermissions        a number, 0 to 07777 (493 is 0755)
//   NSFileOwnerAccountName        a user name      NSFileOwnerAccountID        a user id
//   NSFileGroupOwnerAccountName   a group name     NSFileGroupOwnerAccountID   a group id
//   NSFileModificationDate        seconds since 1970 UTC, or a text such as
//                                 "2024-05-01T12:00:00Z" or "2024-05-01T12:00:00.250Z"
// Throws std::invalid_argument, naming the key, for anything else and for values it cannot
// map: attributes that cannot be set here are refused, not dropped.
FolderAttributes folderAttributesFrom(const Json* attributes);

// Creates the folder and every missing folder above it, then gives each folder it created the
// attributes, the deepest first. When any step fails, removes the folders it created and
// answers false.
bool createFolders(const std::string& path, const FolderAttributes& attributes);

}  // namespace tavrin::files
