#pragma once
#include <cstdint>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::window {

// The desktop's recent-documents list as the window object feeds it: items the panels and
// drops return, items the page offers, and the access authorization panel for items the user
// must confirm. None calls a script callback. Main thread.
class RecentDocuments {
 public:
  explicit RecentDocuments(const bridge::BridgeObjectContext& context) : context_(context) {}
  RecentDocuments(const RecentDocuments&) = delete;
  RecentDocuments& operator=(const RecentDocuments&) = delete;

  // Asks for the list once, so that it exists before the page first feeds it.
  void touch();
  // Offers the path under `url` with the flag `mustWritable`.
  void add(const bridge::Argument& argument);
  // Removes this application's entries only: the desktop's list is shared.
  void clearAll();
  std::uint64_t maximumCount();
  // Adds `url` (a file URL) unless it is listed or names nothing; with `mustWritable`, an item
  // whose folder the user cannot write is added only after the user confirms it in the access
  // authorization panel.
  void offer(const std::string& url, bool mustWritable);

 private:
  // The access authorization panel for the item at `path`; answers whether the user confirmed.
  bool authorizeAccess(const std::string& path, bool isFolder);

  // The window object's context, which outlives this object.
  const bridge::BridgeObjectContext& context_;
};

}  // namespace tavrin::window
