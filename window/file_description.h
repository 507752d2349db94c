#pragma once
// The file description record: the dictionary that describes one file or folder chosen in a
// panel or dropped on a window.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/page_paths.h"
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

using bridge::fileUrlOf;
using bridge::logLeftOutOfPage;
using bridge::pageCanNameBack;

// The path of a file:// URL, percent-decoded; none for any other URL and for an escaped NUL.
std::optional<std::string> pathOfFileUrl(const std::string& url);

// Whether the item at `path` may be described to the page; logs it as left out when not. An
// item the page could not name back is not handed over at all: no record, no grant, no offer
// to the recent-documents list.
bool passesToPage(const std::string& path);

enum class ParentDir { Include, Omit };

// Receives the URL of a readable or writable item while its record is built.
using RecentDocumentOffer = std::function<void(const std::string& url)>;

// All twelve keys, or all but `parentDir`. Throws std::runtime_error when the item's
// attributes cannot be read, and std::invalid_argument for a path that does not pass to the
// page.
Json fileDescriptionRecord(const std::string& path, ParentDir parentDir,
                           const RecentDocumentOffer& offer);

// The five keys of a path chosen to save at: filePath, fileUrl, fileName,
// fileNameWithoutExtension, extension. Throws std::invalid_argument for a path that does not
// pass to the page.
Json savedFileRecord(const std::string& path);

}  // namespace tavrin::window
