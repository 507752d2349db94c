#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::platform {

// The user's list of recently used documents, which the desktop shares between applications;
// this application sees and changes only the entries it registered itself. Main thread.
class RecentDocuments {
 public:
  virtual ~RecentDocuments() = default;

  // The URIs of this application's documents on the list. Throws std::runtime_error when the
  // list cannot be read.
  virtual std::vector<std::string> recentDocumentURLs() = 0;

  // Registers `uri` (a file URI) for this application, as the newest entry; the application's
  // oldest entries leave once it has more than maximumRecentDocumentCount(). Throws
  // std::runtime_error when the list cannot be written.
  virtual void noteNewRecentDocumentURL(const std::string& uri) = 0;

  // Removes this application's entries; other applications' entries stay.
  virtual void clearRecentDocuments() = 0;

  // The most entries this application keeps on the list.
  virtual std::uint64_t maximumRecentDocumentCount() = 0;
};

}  // namespace tavrin::platform
