/*
 * Gives the page the list of recent documents. The platform's URLs pass one by one through
 * recordOf(), which yields a record or drops the item; each record's path is granted to the page
 * before the list is returned as JSON.
 */
#include "desktop/desktop.h"

#include <exception>
#include <stdexcept>

#include "bridge/exposure_of.h"
#include "bridge/util_tool.h"
#include "platform/json.h"
#include "platform/log.h"
#include "window/file_description.h"
#include "window/page_grants.h"

namespace tavrin::desktop {

namespace {
constexpr const char* kRecentName = "-[Desktop recentDocuments]";

// The record of a listed item, or none when it is gone or cannot be described to the page.
std::optional<Json> recordOf(const std::string& url) {
  std::optional<std::string> path = window::pathOfFileUrl(url);
  if (!path || !window::passesToPage(*path)) return std::nullopt;
  // An item that fails with a runtime_error, filesystem errors included, costs only its own entry
  // and not the list.
  try {
    return window::fileDescriptionRecord(*path, window::ParentDir::Include, {});
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}
}  // namespace

Desktop::Desktop(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

const bridge::BridgeClass& Desktop::bridgeClass() const {
  // Built on the first call and shared by all instances, so the returned reference stays valid.
  static const bridge::BridgeClass table = bridge::ExposureOf<Desktop>("Desktop").operation(
      "recentDocuments", &Desktop::recentDocuments, "recentDocuments");
  return table;
}

std::optional<std::string> Desktop::recentDocuments() {
  std::vector<std::string> urls;
  try {
    urls = context_.shell.platform.recentDocuments().recentDocumentURLs();
  } catch (const std::exception& failure) {
    log::caughtFailure(kRecentName, SourceLine::current(), failure.what());
    return std::nullopt;
  }
  Json records = Json::array();
  for (const std::string& url : urls) {
    std::optional<Json> record = recordOf(url);
    if (!record) continue;
    // The path must be read before the record is moved into the list below.
    window::grantToPage(context_, (*record)["filePath"].get<std::string>());
    records.push_back(std::move(*record));
  }
  return bridge::UtilTool::argumentsAsJSON(records);
}

}  // namespace tavrin::desktop
