#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace tavrin::server {

// A regular file below a document root, open for reading.
struct DocumentFile {
  // The request path's steps after the document root, starting with "/": "." and ".."
  // resolved, and "index.html" for a folder; symbolic links are not resolved in it.
  std::string relative;
  // Open for reading; the server may keep it open for later requests of the same file.
  std::shared_ptr<const platform::FileDescriptor> open;
  uint64_t size = 0;

  int descriptor() const { return open ? open->get() : -1; }
};

// Opens the file that a decoded request path names below `root` (the canonical document root,
// `rootDescriptor` a descriptor of it): a folder names its index file. None when the path
// climbs above the root, resolves (through symbolic links) to a place outside it, holds a NUL
// byte, or names nothing readable that is a regular file or a folder with an index file.
std::optional<DocumentFile> openDocumentFile(const std::filesystem::path& root, int rootDescriptor,
                                             std::string_view requestPath);

}  // namespace tavrin::server
