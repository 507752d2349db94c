#include "platform/headless/headless_file_manager.h"

namespace tavrin::platform::headless {

bool HeadlessFileManager::showItems(const std::vector<std::string>& paths) {
  shownLists.push_back(paths);
  return fileManagerAnswers;
}

}  // namespace tavrin::platform::headless
