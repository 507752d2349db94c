#pragma once
#include "platform/recent_documents.h"

namespace tavrin::platform::gtk {

// The desktop's recently-used list through GTK's shared recent manager. Entries belong to the
// applications that registered them; this one is known by its application name.
class GtkRecentDocuments final : public RecentDocuments {
 public:
  std::vector<std::string> recentDocumentURLs() override;
  void noteNewRecentDocumentURL(const std::string& uri) override;
  // An entry that other applications registered too stays, for their sake.
  void clearRecentDocuments() override;
  // GTK's recent-files limit (50 unless the desktop sets another).
  std::uint64_t maximumRecentDocumentCount() override;
};

}  // namespace tavrin::platform::gtk
