/*
 * Opens and launches nothing: each request is appended to the public list for its kind and then
 * answered.
 */
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/workspace.h"

namespace tavrin::platform::headless {

// Records every request and answers `accepts`.
class HeadlessWorkspace final : public Workspace {
 public:
  bool openUri(const std::string& uri) override {
    openedUris.push_back(uri);
    return accepts;
  }
  bool openFile(const std::filesystem::path& path) override {
    openedFiles.push_back(path);
    return accepts;
  }
  bool launchApplication(const std::string& nameOrPath) override {
    launched.push_back(nameOrPath);
    return accepts;
  }

  // Read after the request is recorded, so a refused one is listed too; a test may change it
  // between calls.
  bool accepts = true;
  std::vector<std::string> openedUris;
  std::vector<std::filesystem::path> openedFiles;
  std::vector<std::string> launched;
};

}  // namespace tavrin::platform::headless
