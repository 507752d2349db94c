#pragma once
#include <string>
#include <vector>

namespace tavrin::platform {

// The desktop's file manager, for items named by absolute path. Main thread.
class FileManager {
 public:
  virtual ~FileManager() = default;

  // Shows the items selected in the file manager, all of them in one request; where no file
  // manager answers, opens the folders that hold them with their default application instead.
  // Answers whether either way showed anything.
  virtual bool showItems(const std::vector<std::string>& paths) = 0;

  // Moves the item to the desktop's trash, from where the user can restore it.
  enum class TrashResult { Trashed, NoTrashHere, Failed };
  struct Trashing {
    TrashResult result = TrashResult::Failed;
    // Why the item is not in the trash; empty when it is.
    std::string error;
  };
  virtual Trashing moveToTrash(const std::string& path) = 0;
};

}  // namespace tavrin::platform
