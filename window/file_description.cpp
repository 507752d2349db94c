/*
 * Splits paths into name parts and builds from them the JSON records that tell the page about a
 * file or folder. Both record builders go through namePartsOf, then refuse a path the page could
 * not name back, and only then fill in the shared name keys; the full description goes on to add
 * access rights and size from the disk. Callers are expected to ask passesToPage first, which logs
 * and answers false where the builders would throw. pathOfFileUrl goes the other way, from a URL
 * to a path.
 */
#include "window/file_description.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "bridge/page_paths.h"
#include "bridge/util_tool.h"
#include "files/item_access.h"
#include "platform/log.h"
#include "platform/percent_decoding.h"

namespace tavrin::window {

using bridge::isFolderAt;
using bridge::withoutFinalSlashes;
using files::accessOf;
using files::ItemAccess;

namespace {
// The size the item's own entry has (a link is not followed).
std::uint64_t entrySize(const std::string& path) {
  // lstat describes the link itself: for a link to a large file this is the link's own small size,
  // not the target's.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0)
    throw std::runtime_error("the attributes of " + path +
                             " cannot be read: " + std::strerror(errno));
  return static_cast<std::uint64_t>(status.st_size);
}

// Every caller tests first; this keeps a forgotten test from handing the page another file's name.
void refuseUnnameable(const FileNameParts& parts) {
  if (!pageCanNameBack(parts.filePath))
    throw std::invalid_argument("the page could not name " + fileUrlOf(parts.filePath, false) +
                                " back");
}

void putNameKeys(Json& record, const FileNameParts& parts, const std::string& url) {
  record["filePath"] = parts.filePath;
  record["fileUrl"] = url;
  record["fileName"] = parts.fileName;
  record["fileNameWithoutExtension"] = parts.fileNameWithoutExtension;
  record["extension"] = parts.extension;
}
}  // namespace

// Works on the text alone and never asks the disk. "/home/u/a.tar.gz" gives parentDir "/home/u",
// fileName "a.tar.gz", extension "gz" and "a.tar" without it.
FileNameParts namePartsOf(const std::string& path) {
  FileNameParts parts;
  parts.filePath = withoutFinalSlashes(path);
  auto slash = parts.filePath.rfind('/');
  // The root is its own name and its own parent; cutting after its slash would leave an empty
  // name. A path without a slash is all name and has an empty parent.
  if (parts.filePath == "/" || slash == std::string::npos) {
    parts.fileName = parts.filePath;
    parts.parentDir = slash == std::string::npos ? "" : "/";
  } else {
    parts.fileName = parts.filePath.substr(slash + 1);
    // For "/notes" the last slash is at 0, and cutting there would give an empty parent instead of
    // "/".
    parts.parentDir = slash == 0 ? "/" : parts.filePath.substr(0, slash);
  }
  auto dot = parts.fileName.rfind('.');
  // A dot in front is part of the name: ".profile" has no extension. "a." has an empty one too,
  // but its name without extension is "a".
  if (dot == std::string::npos || dot == 0 || parts.fileName == "/") {
    parts.fileNameWithoutExtension = parts.fileName;
  } else {
    parts.extension = parts.fileName.substr(dot + 1);
    parts.fileNameWithoutExtension = parts.fileName.substr(0, dot);
  }
  return parts;
}

std::optional<std::string> pathOfFileUrl(const std::string& url) {
  constexpr std::string_view scheme = "file://";
  if (!url.starts_with(scheme)) return std::nullopt;
  std::string path = percentDecoded(std::string_view(url).substr(scheme.size()));
  // An escaped NUL names no file: the path would act on the file named by its first part.
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

bool passesToPage(const std::string& path) {
  if (pageCanNameBack(path)) return true;
  logLeftOutOfPage(path);
  return false;
}

Json fileDescriptionRecord(const std::string& path, ParentDir parentDir,
                           const RecentDocumentOffer& offer) {
  FileNameParts parts = namePartsOf(path);
  refuseUnnameable(parts);
  std::string url = fileUrlOf(parts.filePath, isFolderAt(parts.filePath));
  Json record = Json::object();
  putNameKeys(record, parts, url);
  if (parentDir == ParentDir::Include) record["parentDir"] = parts.parentDir;
  ItemAccess access = accessOf(parts.filePath);
  // `offer` may be empty, and calling an empty std::function would throw.
  if ((access.readable || access.writable) && offer) offer(url);
  record["isReadable"] = access.readable;
  record["isWritable"] = access.writable;
  record["isExecutable"] = access.executable;
  record["isDeletable"] = access.deletable;
  std::uint64_t size = entrySize(parts.filePath);
  record["fileSize"] = size;
  record["fileSizeStr"] = bridge::UtilTool::getFileSizeString(size, true);
  return record;
}

// Reads neither size nor access rights, so it can describe a save path where no file exists yet.
Json savedFileRecord(const std::string& path) {
  FileNameParts parts = namePartsOf(path);
  refuseUnnameable(parts);
  Json record = Json::object();
  putNameKeys(record, parts, fileUrlOf(parts.filePath, isFolderAt(parts.filePath)));
  return record;
}

}  // namespace tavrin::window
