// Files and folders dropped on the window: the drop settings, and the hand-over that filters
// the dropped items and passes their records to the page.
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/log.h"
#include "window/drops.h"
#include "window/file_description.h"
#include "window/page_grants.h"
#include "window/text_list.h"

namespace tavrin::window {

using bridge::Argument;
using bridge::UtilTool;

namespace {
constexpr const char* kHandOverName = "-[Window dragDropViewFileList:withView:]";
constexpr const char* kAlertTitle = "Prompt";
constexpr const char* kNeitherAllowed = "Does not support drag and drop files or directories";
constexpr const char* kTypeRefused = "Dragging content, the system does not accept";
constexpr const char* kFilesRefused = "Does not support drag and drop files";

enum class ItemKind { Missing, File, Folder };

// stat follows links, so a link to a folder counts as Folder and a dangling link as Missing.
// Whatever exists and is not a directory counts as File. An item that stat cannot reach, for lack
// of rights for instance, is Missing too.
ItemKind kindOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return ItemKind::Missing;
  return S_ISDIR(status.st_mode) ? ItemKind::Folder : ItemKind::File;
}

// An empty list and a list holding "*" at any position both lift the type restriction: {"png",
// "*"} accepts the same items as {}.
bool acceptsEveryType(const std::vector<std::string>& types) {
  return types.empty() || std::ranges::find(types, "*") != types.end();
}

// Reads the setter's argument object and hands `apply` the value under `key`, when present.
template <typename Apply>
void changeSetting(const Argument& argument, const char* operation, const char* key, Apply apply) {
  // The setters' `apply` reads the value before it assigns it, so a value whose reading throws is
  // logged here and leaves the setting as it was.
  try {
    Json object = UtilTool::argumentObject(argument);
    if (const Json* value = UtilTool::member(object, key)) apply(*value);
  } catch (const std::exception& failure) {
    log::caughtFailure(operation, SourceLine::current(), failure.what());
  }
}
}  // namespace

bool Drops::handOver(const std::vector<std::string>& items, GrantLoads grant) {
  if (items.empty()) return false;
  for (const std::string& item : items)
    log::system(">>> %s%s [Line %d] ", log::visible(item).c_str(), kHandOverName, __LINE__);
  Json accepted = Json::array();
  // The paths behind the records in `accepted`, kept apart because grants are made only after the
  // whole list has been described.
  std::vector<std::string> handed;
  // One failure gives up the whole hand-over: if an accepted item vanishes before its record is
  // built, the exception leaves the loop, nothing is granted or posted, and no alert appears.
  try {
    for (const std::string& item : items) {
      // Before anything looks at the disk: a text with a NUL would name the file its first part
      // names.
      if (!passesToPage(item)) continue;
      if (!accepts(item)) continue;
      accepted.push_back(fileDescriptionRecord(item, ParentDir::Omit, offer_));
      handed.push_back(item);
    }
  } catch (const std::exception& failure) {
    log::error("found error = %s%s [Line %d] ", failure.what(), kHandOverName, __LINE__);
    return false;
  }
  if (!accepted.empty()) {
    // Grants come before the callback is posted, so the page can load the items by the time it
    // hears of them. With an empty callback name nothing is granted.
    if (!callback_.empty() && grant == GrantLoads::Yes)
      for (const std::string& item : handed) grantToPage(context_, item);
    // Counted before the array is moved into the result; afterwards `accepted` no longer holds the
    // records.
    size_t count = accepted.size();
    Json result{{"success", true}, {"filesArray", std::move(accepted)}, {"filesCount", count}};
    UtilTool::postCallback(context_, callback_, result);
    return true;
  }
  showAlert(refusedMessage());
  return false;
}

// Tests the disk first, then the kind's switch, then the type list. The extension is compared
// exactly and without its dot: with {"gz"}, "a.tar.gz" passes and "a.GZ" does not. Folders go
// through the same test, so a folder "photos" needs an unrestricted list or an empty entry in it.
bool Drops::accepts(const std::string& item) const {
  ItemKind kind = kindOf(item);
  if (kind == ItemKind::Missing) return false;
  if (kind == ItemKind::Folder ? !allowDirectories_ : !allowFiles_) return false;
  return acceptsEveryType(allowedTypes_) ||
         std::ranges::find(allowedTypes_, namePartsOf(item).extension) != allowedTypes_.end();
}

// The first case that applies wins. The default list {"*"} is not empty, so the last message is
// reached only after the list was set to an empty one.
std::string Drops::refusedMessage() const {
  if (!allowDirectories_ && !allowFiles_) return kNeitherAllowed;
  if (!allowedTypes_.empty()) return kTypeRefused;
  return kFilesRefused;
}

void Drops::showAlert(const std::string& message) {
  log::system("%s: %s", kAlertTitle, message.c_str());
  // The shared pointer is held until runModal returns, so a view handed over as a raw pointer
  // cannot be destroyed in the meantime. It is null when the view is already gone.
  auto view = context_.webView.lock();
  context_.shell.platform.alerts().runModal({kAlertTitle, message, {"OK"}}, view.get());
}

void Drops::setAllowFileFromScript(const Argument& argument) {
  changeSetting(argument, "-[Window set_DragDropAllowFile:]", "enableFile",
                [this](const Json& value) { allowFiles_ = bridge::readBoolean(value); });
}

void Drops::setAllowDirectoryFromScript(const Argument& argument) {
  changeSetting(argument, "-[Window set_DragDropAllowDir:]", "enableDir",
                [this](const Json& value) { allowDirectories_ = bridge::readBoolean(value); });
}

void Drops::setAllowedTypesFromScript(const Argument& argument) {
  changeSetting(argument, "-[Window set_DragDropAllowFileTypes:]", "fileTypes",
                [this](const Json& value) { allowedTypes_ = readTextList(value, "fileTypes"); });
}

void Drops::setCallbackFromScript(const Argument& argument) {
  changeSetting(argument, "-[Window set_DragDropCallback:]", "callback",
                [this](const Json& value) { callback_ = bridge::readText(value); });
}

}  // namespace tavrin::window
