#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/recent_documents.h"

namespace tavrin::platform::headless {

// A recent-documents list that a test fills, counting how often it was read; `failure`, when
// set, makes reading it fail with that text.
class HeadlessRecentDocuments final : public RecentDocuments {
 public:
  std::vector<std::string> recentDocumentURLs() override {
    ++reads;
    if (failure) throw std::runtime_error(*failure);
    return uris;
  }

  std::vector<std::string> uris;
  std::optional<std::string> failure;
  int reads = 0;
};

}  // namespace tavrin::platform::headless
