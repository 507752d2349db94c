#pragma once
// The copying behind copyItem: one item, or a folder tree copied by several threads at once.
#include <sys/stat.h>

namespace tavrin::files {

// Copies the item `fromName` in `fromFolder`, whose lstat is `status`, to `toName` in
// `toFolder`: a file with its data (a reflink where the file system has them) and its holes, a
// link as a link, a pipe as a new pipe, a folder with all it holds, its files copied on
// fileWorkThreads() threads. Permissions and modification and access times are kept, a pipe's
// too; a folder gets its own once all it holds is copied, so a read-only folder can still be
// filled. Stops at the first item that cannot be copied (a socket, a device, an unreadable
// file) and answers false; `made` says whether the destination was created, so that the caller
// can remove what was copied.
bool copyEntry(int fromFolder, const char* fromName, int toFolder, const char* toName,
               const struct stat& status, bool& made);

}  // namespace tavrin::files
