#pragma once
#include <dirent.h>

#include <memory>

namespace tavrin::platform {

// Owns one open folder listing and closes it, with the descriptor it reads, when it goes away.
struct FolderListingClose {
  void operator()(DIR* listing) const { ::closedir(listing); }
};
using FolderListing = std::unique_ptr<DIR, FolderListingClose>;

}  // namespace tavrin::platform
