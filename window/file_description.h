#pragma once
// The file description record: the dictionary that describes one file or folder chosen in a
// panel or dropped on a window.
#include <functional>
#include <optional>
#include <string>

#include "platform/json.h"

namespace tavrin::window {

struct FileNameParts {
  // The path without a final "/".
  std::string filePath;
  std::string parentDir;
  std::string fileName;
  std::string fileNameWithoutExtension;
  // After the name's last dot; empty when there is none, or when the only dot comes first.
  std::string extension;
};

FileNameParts namePartsOf(const std::string& path);

// The item's file:// URL, percent-encoded; a folder's ends in "/".
std::string fileUrlOf(const std::string& path, bool isFolder);

// The path of a file:// URL, percent-decoded; none for any other URL and for an escaped NUL.
std::optional<std::string> pathOfFileUrl(const std::string& url);

enum class ParentDir { Include, Omit };

// Receives the URL of a readable or writable item while its record is built.
using RecentDocumentOffer = std::function<void(const std::string& url)>;

// All twelve keys, or all but `parentDir`. Throws std::runtime_error when the item's
// attributes cannot be read.
Json fileDescriptionRecord(const std::string& path, ParentDir parentDir,
                           const RecentDocumentOffer& offer);

// The five keys of a path chosen to save at: filePath, fileUrl, fileName,
// fileNameWithoutExtension, extension.
Json savedFileRecord(const std::string& path);

}  // namespace tavrin::window
