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
};

}  // namespace tavrin::platform
