#pragma once
#include <string>
#include <vector>

#include "platform/file_manager.h"

namespace tavrin::platform::headless {

// Records every request; whether a request shows anything is up to the test.
class HeadlessFileManager final : public FileManager {
 public:
  bool showItems(const std::vector<std::string>& paths) override;
  // Moves the item into `trashFolder` under its own name; without one, no trash is here.
  Trashing moveToTrash(const std::string& path) override;

  // Test side.
  std::vector<std::vector<std::string>> shownLists;
  bool fileManagerAnswers = true;
  std::string trashFolder;
};

}  // namespace tavrin::platform::headless
