#pragma once
#include <map>
#include <string>

#include "platform/user_folders.h"

namespace tavrin::platform::headless {

// Answers from the fields a test sets; a standard folder missing from `folders` is one the
// desktop does not name.
class HeadlessUserFolders final : public UserFolders {
 public:
  std::string homeDirectory() const override { return home; }
  std::string accountHomeDirectory() const override { return accountHome; }
  std::string temporaryDirectory() const override { return temporary; }
  std::string userName() const override { return login; }
  std::string fullUserName() const override { return fullName; }
  std::optional<std::string> standardFolder(StandardFolder folder) const override {
    auto found = folders.find(folder);
    if (found == folders.end()) return std::nullopt;
    return found->second;
  }

  std::string home;
  std::string accountHome;
  std::string temporary;
  std::string login;
  std::string fullName;
  std::map<StandardFolder, std::string> folders;
};

}  // namespace tavrin::platform::headless
