/*
 * Carries out the file requests of the page's scripts and reports each outcome as a JSON object.
 * Most operations hand answerThroughCallback a function that reads the parsed argument, does the
 * work and returns the result, or returns no result when the required path is empty. Inside it,
 * most failures are caught and become the result's "error" text, with "success" starting as false.
 * Copy, move and remove share one path through transfer and perform. findFile is the exception: it
 * parses its argument and posts its answer itself, because it also returns the result's text to
 * its caller.
 */
#include "window/file_operations.h"

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bridge/callback_method.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "files/file_system_items.h"
#include "files/folder_creation.h"
#include "files/item_access.h"
#include "files/path_argument.h"
#include "files/subpath_listing.h"
#include "platform/log.h"
#include "window/file_description.h"

namespace tavrin::window {

using bridge::answerThroughCallback;
using bridge::Argument;
using bridge::textOr;
using bridge::UtilTool;
using files::accessOf;
using files::copyItem;
using files::createFolders;
using files::folderAttributesFrom;
using files::isFolder;
using files::ItemAccess;
using files::itemExists;
using files::moveItem;
using files::normalizePathArgument;
using files::refusePathWithNul;
using files::removeItem;
using files::subpathsWhere;

namespace {
constexpr const char* kCopyName = "-[Window __copyFileOrDir:withProcessType:]";
constexpr const char* kMoveName = "-[Window __moveFileOrDir:withProcessType:]";
constexpr const char* kRemoveName = "-[Window __removeFileOrDir:withProcessType:]";
constexpr const char* kCreateDirName = "-[Window createDir:]";
constexpr const char* kFindFileName = "-[Window findFile:]";
constexpr const char* kGetFileInfoName = "-[Window getFileInfo:]";
constexpr const char* kRevealName = "-[Window revealInFinder:]";
constexpr const char* kPreviewName = "-[Window preveiwFile:]";

std::string notFound(const std::string& path) { return path + " is not exists."; }

// The newest message comes first.
void addError(Json& result, const std::string& message) {
  // Messages are joined with ";": after "a" and then "b" the text is "b;a". The earlier value is
  // read as a string, so "error" must never hold anything else.
  auto* earlier = UtilTool::member(result, "error");
  result["error"] = earlier ? message + ";" + earlier->get<std::string>() : message;
}

// `line` is passed in because __LINE__ written here would name this function instead of the
// operation.
void logResult(const Json& result, const char* operation, int line) {
  log::system("%s%s [Line %d] ", UtilTool::argumentsAsJSON(result).c_str(), operation, line);
}

// A process type that is no text cannot be compared; that is a failure of the operation.
bool actsOnAnyItem(const Argument& processType) {
  // Without a process type an operation acts on folders only, as it does for any text other than
  // "file".
  if (processType.isNone()) return false;
  auto text = processType.text();
  if (!text) throw bridge::ConversionError("the process type is " + processType.describe());
  return *text == FileOperations::kFileType;
}

// Called only for copy and move, so a removal needs no "dest". A conversion failure is thrown
// again with "dest: " in front, so that the error text the page receives names the key at fault.
std::string destinationText(const Json* destination) {
  if (!destination) throw std::invalid_argument("dest is missing");
  std::string text;
  try {
    text = bridge::readText(*destination);
  } catch (const bridge::ConversionError& failure) {
    throw std::invalid_argument(std::string("dest: ") + failure.what());
  }
  refusePathWithNul(text);
  return text;
}

// Adds a slash only where one is missing: "/srv" and "a/b" give "/srv/a/b", and "/" and "etc" give
// "/etc", not "//etc".
std::string below(const std::string& folder, std::string_view relative) {
  std::string path = folder.ends_with('/') ? folder : folder + '/';
  return path.append(relative);
}

// Lets the page pass one value or an array: a single value becomes a list of one, a missing key an
// empty list. The pointers lead into the caller's JSON, which must stay alive and unchanged while
// they are used.
std::vector<const Json*> entriesOf(const Json* filePath) {
  std::vector<const Json*> entries;
  if (!filePath) return entries;
  if (!filePath->is_array()) return {filePath};
  for (const auto& entry : *filePath) entries.push_back(&entry);
  return entries;
}
}  // namespace

void FileOperations::answer(std::string_view callback, const Json& result) const {
  UtilTool::postCallback(context_, callback, result);
}

void FileOperations::copyFileOrDir(const Argument& argument, const Argument& processType) {
  transfer(Transfer::Copy, argument, processType);
}

void FileOperations::moveFileOrDir(const Argument& argument, const Argument& processType) {
  transfer(Transfer::Move, argument, processType);
}

void FileOperations::removeFileOrDir(const Argument& argument, const Argument& processType) {
  transfer(Transfer::Remove, argument, processType);
}

// `destination` may be null; copy and move then throw through destinationText, and a removal
// ignores it.
bool FileOperations::perform(Transfer kind, const std::string& source, const Json* destination) {
  switch (kind) {
    case Transfer::Copy:
      return copyItem(source, destinationText(destination));
    case Transfer::Move:
      return moveItem(source, destinationText(destination));
    case Transfer::Remove:
      return removeItem(source);
  }
  // Reached by no enumerator; it gives the function a value after the switch.
  return false;
}

void FileOperations::transfer(Transfer kind, const Argument& argument,
                              const Argument& processType) {
  const char* operation = kind == Transfer::Copy   ? kCopyName
                          : kind == Transfer::Move ? kMoveName
                                                   : kRemoveName;
  answerThroughCallback(
      context_, operation, argument, [&](const Json& object) -> std::optional<Json> {
        // A removal names its item under "path", the other two under "src".
        std::string source = textOr(object, kind == Transfer::Remove ? "path" : "src", "");
        const Json* destination = UtilTool::member(object, "dest");
        if (source.empty()) return std::nullopt;
        Json result{{"success", false}};
        try {
          std::string path = normalizePathArgument(source);
          // The checks run in this order: a missing item is reported before the process type is
          // looked at, and the disk is asked for the kind only when the type is not "file". A
          // plain file with type "dir" thus ends in the "is file" error.
          if (!itemExists(path))
            result["error"] = notFound(path);
          else if (actsOnAnyItem(processType) || isFolder(path))
            result["success"] = perform(kind, path, destination);
          else
            result["error"] = "call method error: " + path + " is file";
        } catch (const std::exception& failure) {
          result["error"] = failure.what();
        }
        logResult(result, operation, __LINE__);
        return result;
      });
}

// A path that cannot be normalized, attributes that cannot be read and a creation that throws all
// end as "error" text in the result. A creation that merely returns false leaves "success" false
// without a message.
void FileOperations::createDir(const Argument& argument) {
  answerThroughCallback(
      context_, kCreateDirName, argument, [](const Json& object) -> std::optional<Json> {
        std::string path = textOr(object, "path", "");
        const Json* attributes = UtilTool::member(object, "atts");
        if (path.empty()) return std::nullopt;
        Json result{{"success", false}};
        try {
          std::string folder = normalizePathArgument(path);
          if (itemExists(folder))
            result["error"] = notFound(folder);
          else
            result["success"] = createFolders(folder, folderAttributesFrom(attributes));
        } catch (const std::exception& failure) {
          result["error"] = failure.what();
        }
        logResult(result, kCreateDirName, __LINE__);
        return result;
      });
}

// Failures end in two ways. An invalid_argument from the search goes into the result, so callback
// and caller both learn of it; any other exception is logged, the callback gets no answer and the
// caller receives the empty text.
std::string FileOperations::findFile(const Argument& argument) {
  try {
    Json object = UtilTool::argumentObject(argument);
    std::string callback = textOr(object, "callback", "");
    std::string folder = textOr(object, "dir", "");
    std::string name = textOr(object, "fileName", "");
    Json result{{"success", false}};
    // Without a "dir" the search runs in the application's own bundle.
    if (folder.empty()) folder = context_.shell.bundle.path().string();
    // An empty name would be found in every path, so no search is made, and the result carries
    // neither "files" nor "error".
    if (!name.empty()) {
      try {
        refusePathWithNul(folder);
        Json files = Json::array();
        // The name is looked for in the whole relative path, case-sensitively: "log" finds
        // "logs/a.txt" as well as "b/my.log".
        auto matches = subpathsWhere(folder, [&name](std::string_view relative) {
          return relative.find(name) != std::string_view::npos;
        });
        // No listing at all is treated like one without matches: "files" is empty and "success"
        // stays false.
        for (std::string& relative : matches.value_or(std::vector<std::string>())) {
          // passesToPage is not used here because the test is on the relative path the page
          // receives, while the log should show the full one.
          if (pageCanNameBack(relative))
            files.push_back(std::move(relative));
          else
            logLeftOutOfPage(below(folder, relative));
        }
        // Tested before the move on the next line, which empties `files`.
        if (!files.empty()) result["success"] = true;
        result["files"] = std::move(files);
      } catch (const std::invalid_argument& refused) {
        result["error"] = refused.what();
      }
    }
    answer(callback, result);
    return UtilTool::argumentsAsJSON(result);
  } catch (const std::exception& failure) {
    log::caughtFailure(kFindFileName, SourceLine::current(), failure.what());
    return "";
  }
}

void FileOperations::getFileInfo(const Argument& argument) {
  answerThroughCallback(context_, kGetFileInfoName, argument, [](const Json& object) {
    Json result{{"success", false}};
    try {
      std::string path = textOr(object, "filePath", "");
      // stat takes a C string and would stop at a NUL, describing the item named by the part
      // before it.
      refusePathWithNul(path);
      struct stat status {};
      // Follows links, so the size is the target's, unlike the "fileSize" of
      // fileDescriptionRecord. An empty or missing "filePath" fails here and is reported as not
      // existing.
      if (::stat(path.c_str(), &status) == 0) {
        ItemAccess access = accessOf(path);
        result["result"] = Json{{"fileSize", static_cast<std::uint64_t>(status.st_size)}};
        result["isReadable"] = access.readable;
        result["isWritable"] = access.writable;
        result["isExecutable"] = access.executable;
        result["isDeletable"] = access.deletable;
        result["success"] = true;
      } else {
        result["error"] = "file is not exists.";
      }
    } catch (const std::exception& failure) {
      result["error"] = failure.what();
    }
    return result;
  });
}

// Entries are judged one by one, so a bad one does not keep the others from being shown: with one
// good path and one missing, the result can hold both "success" true and an "error".
void FileOperations::revealInFinder(const Argument& argument) {
  answerThroughCallback(context_, kRevealName, argument, [this](const Json& object) {
    Json result{{"success", false}};
    std::vector<std::string> selection;
    for (const Json* entry : entriesOf(UtilTool::member(object, "filePath"))) {
      // Outside the inner try: an entry that cannot be read as text ends the whole operation,
      // whereas a path that is refused costs only itself.
      std::string text = bridge::readText(*entry);
      if (text.empty()) continue;
      std::string path;
      try {
        path = normalizePathArgument(text);
      } catch (const std::invalid_argument& refused) {
        addError(result, refused.what());
        continue;
      }
      if (itemExists(path))
        selection.push_back(std::move(path));
      else
        addError(result, notFound(path));
    }
    if (!selection.empty()) {
      if (context_.shell.platform.fileManager().showItems(selection))
        result["success"] = true;
      else
        addError(result, "no file manager could show the items");
      logResult(result, kRevealName, __LINE__);
    }
    return result;
  });
}

void FileOperations::preveiwFile(const Argument& argument) {
  answerThroughCallback(context_, kPreviewName, argument,
                        [this](const Json& object) -> std::optional<Json> {
                          std::string filePath = textOr(object, "filePath", "");
                          if (filePath.empty()) return std::nullopt;
                          Json result{{"success", false}};
                          try {
                            std::string path = normalizePathArgument(filePath);
                            if (itemExists(path)) {
                              // Success tells that the item was found; what openFile makes of it
                              // is not looked at.
                              result["success"] = true;
                              context_.shell.platform.workspace().openFile(path);
                            } else {
                              result["error"] = notFound(path);
                            }
                          } catch (const std::exception& failure) {
                            result["error"] = failure.what();
                          }
                          logResult(result, kPreviewName, __LINE__);
                          return result;
                        });
}

}  // namespace tavrin::window
