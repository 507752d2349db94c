#pragma once
#include <string>
#include <vector>

namespace tavrin::platform {

// The user's list of recently used documents, which the desktop shares between applications.
class RecentDocuments {
 public:
  virtual ~RecentDocuments() = default;

  // The URIs of the documents on the list. Throws std::runtime_error when the list cannot be
  // read. Main thread.
  virtual std::vector<std::string> recentDocumentURLs() = 0;
};

}  // namespace tavrin::platform
