#pragma once
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/recent_documents.h"

namespace tavrin::platform::headless {

// A recent-documents list that a test fills, counting how often it was read; `failure`, when
// set, makes reading and writing it fail with that text.
class HeadlessRecentDocuments final : public RecentDocuments {
 public:
  std::vector<std::string> recentDocumentURLs() override {
    ++reads;
    if (failure) throw std::runtime_error(*failure);
    return uris;
  }
  void noteNewRecentDocumentURL(const std::string& uri) override {
    if (failure) throw std::runtime_error(*failure);
    std::erase(uris, uri);
    uris.insert(uris.begin(), uri);
    if (uris.size() > maximum) uris.resize(maximum);
  }
  void clearRecentDocuments() override { uris.clear(); }
  std::uint64_t maximumRecentDocumentCount() override { return maximum; }

  std::vector<std::string> uris;
  std::optional<std::string> failure;
  int reads = 0;
  std::uint64_t maximum = 10;
};

}  // namespace tavrin::platform::headless
