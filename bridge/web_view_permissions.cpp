// The root object's answers to the web platform's permission requests and notifications.
#include <string>

#include "bridge/web_view_delegate.h"
#include "bridge/window_services.h"
#include "platform/log.h"

namespace tavrin::bridge {

namespace {
// "use your camera and use your microphone".
std::string purposesOf(const std::vector<platform::WebPermission>& permissions) {
  std::string purposes;
  for (size_t i = 0; i < permissions.size(); ++i) {
    // Three phrases read "a, b and c": at i = 1 the last place is not reached and ", " is added,
    // at i = 2 it is and " and " is added.
    if (i > 0) purposes += i + 1 == permissions.size() ? " and " : ", ";
    purposes += PagePermissions::purposeOf(permissions[i]);
  }
  return purposes;
}

std::string keysOf(const std::vector<platform::WebPermission>& permissions) {
  std::string keys;
  for (platform::WebPermission permission : permissions)
    keys += (keys.empty() ? "" : ", ") + std::string(PagePermissions::keyOf(permission));
  return keys;
}

// The set as one number, a bit for each permission, so order and repetition do not matter:
// enumerators of value 0 and 2 give 1 | 4 = 5. Answers kept under 1 and 4 do not answer a request
// for 5.
int answerKeyOf(const std::vector<platform::WebPermission>& permissions) {
  int key = 0;
  for (platform::WebPermission permission : permissions) key |= 1 << static_cast<int>(permission);
  return key;
}
}  // namespace

// Judged anew from the view's address at each call. A view that is gone, or a shell without
// ownPages, counts as not the application's own.
bool WebViewDelegate::isOwnPage() const {
  auto view = context_.webView.lock();
  return view && context_.shell.ownPages && context_.shell.ownPages->allows(view->uri());
}

bool WebViewDelegate::allowWebPermissions(const std::vector<platform::WebPermission>& permissions) {
  auto view = context_.webView.lock();
  std::string page = view ? view->uri() : "";
  PageOrigin origin = isOwnPage() ? PageOrigin::Application : PageOrigin::Other;
  PermissionRule rule = context_.shell.permissions.decide(origin, permissions);
  // An Allow or Deny from decide() stands as it is. Ask looks for a kept answer to the same set
  // and puts the question when there is none.
  if (rule == PermissionRule::Ask) {
    int key = answerKeyOf(permissions);
    auto answered = answeredPermissions_.find(key);
    rule = answered != answeredPermissions_.end()
               ? (answered->second ? PermissionRule::Allow : PermissionRule::Deny)
               : askUser(permissions, page);
    answeredPermissions_[key] = rule == PermissionRule::Allow;
  }
  bool allowed = rule == PermissionRule::Allow;
  log::system("%s %s for %s%s", allowed ? "allowed" : "refused", keysOf(permissions).c_str(),
              page.c_str(), origin == PageOrigin::Other ? " (not a page of the application)" : "");
  return allowed;
}

PermissionRule WebViewDelegate::askUser(const std::vector<platform::WebPermission>& permissions,
                                        const std::string& page) {
  const platform::Bundle& bundle = context_.shell.bundle;
  // value_or replaces a missing display name, not an empty one: an empty one skips bundle.name()
  // and becomes "Tavrin" below.
  std::string name = bundle.infoText("CFBundleDisplayName").value_or(bundle.name());
  if (name.empty()) name = "Tavrin";
  platform::Alert question;
  question.message = "\u201c" + name + "\u201d wants to " + purposesOf(permissions);
  question.informativeText =
      "The page " + page + " asks for it. " + name + " keeps the answer until its window closes.";
  question.buttons = {"Allow", "Don\u2019t Allow"};
  question.style = platform::AlertStyle::Warning;
  int pressed = context_.shell.platform.alerts().runModal(question, context_.webView.lock().get());
  // The result is the button's index in the order above, so 0 is "Allow"; any other value refuses.
  return pressed == 0 ? PermissionRule::Allow : PermissionRule::Deny;
}

// A rule of Ask passes here like Allow, without a new question; only Deny stops the application's
// own page.
void WebViewDelegate::showPageNotification(const platform::PageNotification& notification,
                                           std::function<void()> clicked) {
  // The engine shows only what was allowed; the page may have navigated away since.
  if (!isOwnPage() || context_.shell.permissions.ruleFor(platform::WebPermission::Notifications) ==
                          PermissionRule::Deny)
    return;
  platform::DesktopNotification shown;
  shown.title = notification.title;
  shown.body = notification.body;
  // Held weakly, so that a posted notification does not keep the view alive. A click after the
  // view is gone does nothing, and clicked is not called either.
  std::weak_ptr<platform::WebView> view = context_.webView;
  WindowServices* windows = context_.shell.windows;
  context_.shell.platform.notifications().post(
      shown, [view, windows, clicked = std::move(clicked)] {
        auto shownBy = view.lock();
        if (!shownBy) return;
        if (windows)
          if (platform::Window* window = windows->windowOf(*shownBy)) window->show();
        if (clicked) clicked();
      });
}

}  // namespace tavrin::bridge
