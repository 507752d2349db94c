#pragma once
#include "platform/recent_documents.h"

namespace tavrin::platform::gtk {

// The desktop's recently-used list through GTK's shared recent manager.
class GtkRecentDocuments final : public RecentDocuments {
 public:
  std::vector<std::string> recentDocumentURLs() override;
};

}  // namespace tavrin::platform::gtk
