/*
 * Records show requests and answers them as the test decides, and trashes by renaming into the
 * test's folder.
 */
#include "platform/headless/headless_file_manager.h"

#include <filesystem>
#include <system_error>

namespace tavrin::platform::headless {

bool HeadlessFileManager::showItems(const std::vector<std::string>& paths) {
  shownLists.push_back(paths);
  return fileManagerAnswers;
}

FileManager::Trashing HeadlessFileManager::moveToTrash(const std::string& path) {
  if (trashFolder.empty()) return {TrashResult::NoTrashHere, "no trash in this test"};
  std::error_code error;
  // A failed rename, such as one between file systems, comes back in `error` instead of as an
  // exception.
  std::filesystem::rename(
      path, std::filesystem::path(trashFolder) / std::filesystem::path(path).filename(), error);
  if (error) return {TrashResult::Failed, error.message()};
  return {TrashResult::Trashed, ""};
}

}  // namespace tavrin::platform::headless
