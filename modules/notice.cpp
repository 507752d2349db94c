/*
 * Turns script arguments into desktop notifications and modal alerts. Both operations first read
 * the argument as a Json object; notify posts and returns, while alert checks the buttons and
 * style, runs the panel and maps the pressed button's index to a number for script. A
 * std::exception in either is logged, and alert then answers as if no panel had been shown.
 */
#include "modules/notice.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bridge/exposure_of.h"
#include "bridge/util_tool.h"
#include "modules/object_text.h"
#include "platform/log.h"

namespace tavrin::modules {

namespace {
// Five titles are accepted and the first three shown; six are refused, and no panel appears.
constexpr size_t kMostButtons = 5;
constexpr size_t kShownButtons = 3;
// The same number as the third button's answer, so script cannot tell the two cases apart by
// value.
constexpr int kAnswerNothingShown = -1;

// The match is exact, including case: "critical" gives no style, and alert then shows nothing.
std::optional<platform::AlertStyle> styleNamed(const std::string& alertType) {
  if (alertType == "Alert") return platform::AlertStyle::Warning;
  if (alertType == "Information") return platform::AlertStyle::Informational;
  if (alertType == "Critical") return platform::AlertStyle::Critical;
  return std::nullopt;
}

std::optional<std::string> optionalText(const Json& arguments, const char* key) {
  if (!bridge::UtilTool::isContainKey(key, &arguments)) return std::nullopt;
  return bridge::readText(arguments[key]);
}

std::vector<std::string> buttonTitles(const Json& arguments) {
  std::vector<std::string> titles;
  const Json* buttons = bridge::UtilTool::member(arguments, "buttons");
  // A missing or non-array value counts as no buttons, which alert refuses.
  if (!buttons || !buttons->is_array()) return titles;
  for (const Json& title : *buttons) titles.push_back(objectText(&title));
  return titles;
}

// The panel's answer for the button at `index`: the default, the alternate, the other one.
int answerFor(int index) {
  // Indexed without a check, so the caller must pass 0 to 2; alert ensures this by cutting the
  // titles to three and replacing any index outside them.
  static constexpr int kAnswers[kShownButtons] = {1, 0, -1};
  return kAnswers[index];
}
}  // namespace

const bridge::BridgeClass& Notice::bridgeClass() const {
  static const bridge::BridgeClass table = bridge::ExposureOf<Notice>("Notice")
                                               .operation("notify:", &Notice::notify, "notify")
                                               .operation("alert:", &Notice::alert, "alert");
  return table;
}

bool Notice::available(platform::Platform& platform) {
  return platform.notifications().available();
}

void Notice::notify(const bridge::Argument& argument) {
  try {
    Json arguments = bridge::UtilTool::argumentObject(argument);
    platform::DesktopNotification notification;
    notification.title = optionalText(arguments, "title");
    notification.body = optionalText(arguments, "content");
    notification.withSound = true;
    platform::ApplicationControl& application = context_.shell.platform.applicationControl();
    // The click handler holds the application control instead of `this`, so it does not depend on
    // this Notice still existing.
    context_.shell.platform.notifications().post(notification,
                                                 [&application] { application.activate(); });
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Notice notify:]", SourceLine::current(), failure.what());
  }
}

double Notice::alert(const bridge::Argument& argument) {
  try {
    Json arguments = bridge::UtilTool::argumentObject(argument);
    const Json* message = bridge::UtilTool::member(arguments, "message");
    std::string messageText = message ? objectText(message) : "";
    std::string title = bridge::textOr(arguments, "title", "");
    std::vector<std::string> buttons = buttonTitles(arguments);
    // Leaving out alertType gives a warning panel; only a type that is present and unknown is
    // refused.
    auto style = styleNamed(bridge::textOr(arguments, "alertType", "Alert"));
    if (buttons.empty() || buttons.size() > kMostButtons || !style) return kAnswerNothingShown;
    // A fourth and a fifth title are accepted and not shown.
    if (buttons.size() > kShownButtons) buttons.resize(kShownButtons);
    platform::Alert panel;
    // Title "Save?" with message "Text changed" shows the title as the main line and the message
    // below it. Without a title the message moves up to the main line, so it is not shown twice.
    panel.message = title.empty() ? messageText : title;
    panel.informativeText = title.empty() ? "" : messageText;
    panel.buttons = buttons;
    panel.style = *style;
    // The temporary from lock() lives until runModal returns, which keeps the web view alive while
    // the panel is open. A view already gone is passed as null.
    int pressed = context_.shell.platform.alerts().runModal(panel, context_.webView.lock().get());
    // Closing the panel without a button answers as its last button, the one that backs out.
    if (pressed < 0 || pressed >= static_cast<int>(buttons.size()))
      pressed = static_cast<int>(buttons.size()) - 1;
    // With two buttons, closing the panel gives index 1 and answer 0; with a single button it
    // gives index 0 and answer 1, the same as pressing it.
    return answerFor(pressed);
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Notice alert:]", SourceLine::current(), failure.what());
    return kAnswerNothingShown;
  }
}

}  // namespace tavrin::modules
