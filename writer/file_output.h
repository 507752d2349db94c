#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace tavrin::writer {

enum class Append { No, Yes };

// The cut: sets the length of the existing regular file at `path` to `position` (cutting it
// short, or lengthening it with zero bytes), flushes it to the disk and answers the position.
// Answers 0 and does nothing when there is no such file or it cannot be opened for writing.
// Throws std::system_error when the length cannot be set or flushed.
std::uint64_t cutFile(const std::string& path, std::uint64_t position);

// Opens the file for writing, creating it with mode 0600 (less the process's file-creation
// mask) when it is missing, without cutting it, and closes it again. Answers 0, or the error
// number of the failure.
int createForWriting(const std::string& path);

// A descriptor to write the file's new bytes through: after its end with Append::Yes, else
// over its content from the start. Invalid when the file cannot be opened.
platform::FileDescriptor openOutputStream(const std::string& path, Append append);

// A descriptor to replace the file's content through, creating it with mode 0600 when it is
// missing, without cutting it first (see replaceContent). Invalid, errno set, when the file
// cannot be opened.
platform::FileDescriptor openForReplacing(const std::string& path);

// A descriptor of its own of the regular file that `fd` is open on, write-only (for another
// process: it shares no offset or flags with `fd`); none for anything but a regular file.
platform::FileDescriptor writeOnlyCopy(int fd);
// A descriptor of its own, for reading, of the file that `fd` is open on.
platform::FileDescriptor readableCopy(int fd);

struct WriteOutcome {
  std::uint64_t written = 0;
  int error = 0;  // the error number that stopped the write, or 0 when every byte went out
};

// Writes all of `bytes`, going on after a short write or an interruption until every byte is
// written or an error stops it.
WriteOutcome writeAll(int fd, std::string_view bytes);

// Copies the first `size` bytes of the file open at `source` (by the kernel, where it can) over
// the content of the file open at `fd` from its start, then cuts a regular file to what was
// written: it ends up holding the bytes, or those written before an error. Cheaper than
// cutting to nothing first, which sets the file system writing back the old content.
WriteOutcome replaceContentFrom(int fd, int source, std::uint64_t size);

}  // namespace tavrin::writer
