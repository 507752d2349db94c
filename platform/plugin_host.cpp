/*
 * Gives plug-ins a table of C functions for posting notifications and writing to the log.
 */
#include "platform/plugin_host.h"

#include <string>

#include "platform/json.h"
#include "platform/json_parse.h"
#include "platform/log.h"
#include "platform/notification_center.h"

namespace tavrin::platform {

namespace {
tavrin_status postNotification(const char* name, size_t nameLength, const char* object,
                               size_t objectLength) noexcept {
  if (!name || (!object && objectLength)) return TAVRIN_STATUS_INVALID_ARGUMENT;
  // No exception may cross into plug-in code: leaving a noexcept function would end the process,
  // so failures become a status.
  try {
    // A null object of length 0 posts JSON null; text that does not parse is refused before any
    // observer runs.
    Json value = object ? parseJson(std::string_view(object, objectLength)) : Json();
    if (value.is_discarded()) return TAVRIN_STATUS_INVALID_JSON;
    NotificationCenter::defaultCenter().post(
        Notification{std::string(name, nameLength), std::move(value)});
    return TAVRIN_STATUS_OK;
  } catch (...) {
    return TAVRIN_STATUS_FAILED;
  }
}

void writeLog(const char* text, size_t length) noexcept {
  if (!text) return;
  try {
    log::console("%s", log::visible({text, length}).c_str());
  } catch (...) {
  }
}
}  // namespace

const tavrin_host& pluginHost() {
  static const tavrin_host host{sizeof(tavrin_host), TAVRIN_PLUGIN_API_MAJOR,
                                TAVRIN_PLUGIN_API_MINOR, &postNotification, &writeLog};
  return host;
}

}  // namespace tavrin::platform
