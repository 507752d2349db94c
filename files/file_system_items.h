#pragma once
// The file manager's item operations over POSIX. Each acts on the item that its path names,
// with any final "/" dropped: a link is copied, moved or removed as a link and never followed,
// so a link to somewhere else or a loop of links cannot carry an operation outside the item.
// Each answers whether it succeeded; the reason of a failure is not asked for.
#include <string>

namespace tavrin::files {

// Something is there, a link that leads nowhere included; a final "/" asks for a folder.
bool itemExists(const std::string& path);
// A folder, or a link to one.
bool isFolder(const std::string& path);

// Copies the item, a folder with all it holds (its files copied on several threads), keeping
// permissions and modification times. The destination must not exist and its folder must; a
// folder is never copied into itself. A copy that fails halfway is removed again.
bool copyItem(const std::string& source, const std::string& destination);

// Moves or renames the item; the destination must not exist and its folder must. Across file
// systems the item is copied and the original removed once the copy is complete.
bool moveItem(const std::string& source, const std::string& destination);

// Removes the item, a folder with all it holds.
bool removeItem(const std::string& path);

}  // namespace tavrin::files
