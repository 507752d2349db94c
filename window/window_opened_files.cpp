// Files the application was asked to open: described and granted as dropped files are.
#include <exception>

#include "platform/log.h"
#include "window/file_description.h"
#include "window/page_grants.h"
#include "window/window.h"

namespace tavrin::window {

std::optional<Json> Window::handOverOpenedFiles(const std::vector<std::string>& paths) {
  Json records = Json::array();
  for (const std::string& path : paths) {
    if (!passesToPage(path)) continue;
    try {
      records.push_back(fileDescriptionRecord(
          path, ParentDir::Omit,
          [this](const std::string& url) { autoAddToRecentDocumentController(url, false); }));
    } catch (const std::exception& failure) {
      // One failing path is logged and skipped, so the remaining paths are still described.
      log::warning("Not opened: %s", failure.what());
      continue;
    }
    // Reached only after the description succeeded, so a failed path is never granted.
    grantToPage(context_, path);
  }
  if (records.empty()) return std::nullopt;
  // Counted before the move below: the braced list is evaluated left to right, so a later size()
  // would read the emptied array.
  size_t count = records.size();
  return Json{{"success", true}, {"filesArray", std::move(records)}, {"filesCount", count}};
}

}  // namespace tavrin::window
