#pragma once
#include <string>
#include <vector>

#include "platform/file_manager.h"

namespace tavrin::platform::gtk {

// The desktop's file manager through org.freedesktop.FileManager1 on the session bus, and
// default applications through GIO.
class GtkFileManager final : public FileManager {
 public:
  bool showItems(const std::vector<std::string>& paths) override;
  void openFile(const std::string& path) override;

 private:
  static bool askFileManager(const std::vector<std::string>& uris);
  static bool openContainingFolders(const std::vector<std::string>& paths);
};

}  // namespace tavrin::platform::gtk
