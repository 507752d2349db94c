#pragma once
#include <string>

namespace tavrin::files {

// What the current user may do with an item, as the file manager's access tests answer it.
struct ItemAccess {
  bool readable = false;
  bool writable = false;
  // For a folder: it may be entered.
  bool executable = false;
  // The folder that holds the item lets the user remove it (its sticky bit included).
  bool deletable = false;
};

// The access of the item at `path` (a link is followed); all false when nothing is there.
ItemAccess accessOf(const std::string& path);

}  // namespace tavrin::files
