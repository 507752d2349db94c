#pragma once
#include <string>
#include <vector>

#include "platform/file_manager.h"
#include "platform/workspace.h"

namespace tavrin::platform::gtk {

// The desktop's file manager through org.freedesktop.FileManager1 on the session bus; without
// one, the workspace opens the containing folders.
class GtkFileManager final : public FileManager {
 public:
  explicit GtkFileManager(Workspace& workspace) : workspace_(workspace) {}

  bool showItems(const std::vector<std::string>& paths) override;
  // Through GIO's trash (the freedesktop trash of the item's file system).
  Trashing moveToTrash(const std::string& path) override;

 private:
  static bool askFileManager(const std::vector<std::string>& uris);
  bool openContainingFolders(const std::vector<std::string>& paths);

  Workspace& workspace_;
};

}  // namespace tavrin::platform::gtk
