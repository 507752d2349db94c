/*
 * Relays results from plugins and task classes to script callbacks in the page. They arrive by two
 * ways, as a notification from the center or through a C delegate that tasks hold, and both meet
 * in scheduleCallback, which posts to the main queue for the current web view. Observer and
 * delegate refer to the relay weakly, so neither keeps it alive, and a late call finds it gone.
 * The web view can be replaced at any time and is read and written under a mutex.
 */
#include "window/lib_callback_service.h"

#include <deque>
#include <string>

#include "bridge/util_tool.h"
#include "platform/json_parse.h"
#include "platform/log.h"

namespace tavrin::window {

namespace {
constexpr const char* kReceiveNotification = "-[LibCallbackService receivePluginNotification:]";
constexpr const char* kPassBackInfo =
    "-[LibCallbackService taskService:didPassBackInfo:withCallback:]";

// A delegate given out to task classes, with the relay it speaks for.
struct DelegateHandle {
  tavrin_delegate delegate;
  // Weak because handles are never destroyed: a strong pointer here would keep its relay alive for
  // good.
  std::weak_ptr<LibCallbackService> relay;
};

// The function behind the C delegate. It is noexcept and turns every exception into a status,
// since none may cross into a C caller. A null text is accepted when its length is 0, and a null
// `info` becomes JSON null.
tavrin_status passBackInfo(const tavrin_delegate* self, const char* service, size_t serviceLength,
                           const char* info, size_t infoLength, const char* callback,
                           size_t callbackLength) noexcept {
  if (!self || !self->host_data || (!service && serviceLength) || (!info && infoLength) ||
      (!callback && callbackLength))
    return TAVRIN_STATUS_INVALID_ARGUMENT;
  try {
    // Locking keeps the relay alive for the length of this call, even if its last other owner lets
    // go meanwhile.
    auto relay = static_cast<const DelegateHandle*>(self->host_data)->relay.lock();
    if (!relay) return TAVRIN_STATUS_GONE;
    Json value = info ? parseJson(std::string_view(info, infoLength)) : Json();
    if (value.is_discarded()) return TAVRIN_STATUS_INVALID_JSON;
    relay->taskServiceDidPassBackInfo(std::string_view(service ? service : "", serviceLength),
                                      value,
                                      std::string_view(callback ? callback : "", callbackLength));
    return TAVRIN_STATUS_OK;
  } catch (...) {
    return TAVRIN_STATUS_FAILED;
  }
}

// Delegates outlive their relays, since a task may keep one as long as it likes; they are
// few, one per window object.
const tavrin_delegate* makeDelegate(std::weak_ptr<LibCallbackService> relay) {
  // Guards the list, since relays may be created on different threads.
  static std::mutex mutex;
  // A deque leaves its elements in place when it grows at the end, so the addresses given out stay
  // valid; a vector would move them. The list is allocated and never deleted, so that delegates
  // still work while static objects are destroyed at exit.
  static auto* handles = new std::deque<DelegateHandle>;
  std::lock_guard lock(mutex);
  DelegateHandle& handle = handles->emplace_back();
  handle.relay = std::move(relay);
  handle.delegate = tavrin_delegate{sizeof(tavrin_delegate), &passBackInfo, &handle};
  return &handle.delegate;
}

// The "%@" text of a notification's sender.
std::string senderText(const Json* service) {
  if (!service) return "(null)";
  if (service->is_string()) return service->get<std::string>();
  // Bytes that are not valid UTF-8 are replaced; with the default handler dump would throw, and a
  // mere log line would stop the notification.
  return service->dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

LibCallbackService::LibCallbackService(const bridge::BridgeObjectContext& context)
    : mainQueue_(context.mainQueue()), scripts_(context.scripts), webView_(context.webView) {}

// Setup takes two steps because a weak pointer to the relay exists only once a shared one owns it;
// the constructor could not supply one to the delegate and the observer.
std::shared_ptr<LibCallbackService> LibCallbackService::initWithWebView(
    const bridge::BridgeObjectContext& context, platform::NotificationCenter& center) {
  std::shared_ptr<LibCallbackService> relay(new LibCallbackService(context));
  std::weak_ptr<LibCallbackService> weak = relay;
  relay->delegate_ = makeDelegate(weak);
  relay->observation_ =
      center.addObserver(kPluginNotification, [weak](const platform::Notification& notification) {
        if (auto alive = weak.lock()) alive->receivePluginNotification(notification);
      });
  return relay;
}

LibCallbackService::~LibCallbackService() = default;

const bridge::BridgeClass& LibCallbackService::bridgeClass() const {
  static const bridge::BridgeClass table("LibCallbackService");
  return table;
}

// {"service": "Sync", "data": [1], "passback": "app.done"} posts [1] to app.done. Missing data is
// posted as null. A notification without a text under "passback" is logged and then dropped.
void LibCallbackService::receivePluginNotification(const platform::Notification& notification) {
  const Json& object = notification.object;
  if (!object.is_object()) return;
  const Json* data = bridge::UtilTool::member(object, "data");
  const Json* passback = bridge::UtilTool::member(object, "passback");
  const Json* service = bridge::UtilTool::member(object, "service");
  log::system("[MainThread]##Notice by %s  #####  %s [Line %d] ",
              log::visible(senderText(service)).c_str(), kReceiveNotification, __LINE__);
  if (!passback || !passback->is_string()) return;
  scheduleCallback(passback->get<std::string>(), data ? *data : Json());
}

void LibCallbackService::taskServiceDidPassBackInfo(std::string_view serviceClassName,
                                                    const Json& info, std::string_view callback) {
  log::system("Notice by %s  #####  %s [Line %d] ", log::visible(serviceClassName).c_str(),
              kPassBackInfo, __LINE__);
  scheduleCallback(callback, info);
}

// webView() hands back its own copy and releases the mutex before the post, so the lock is not
// held while the queue is used.
void LibCallbackService::scheduleCallback(std::string_view callback, const Json& value) const {
  bridge::UtilTool::postCallback(mainQueue_, webView(), callback, value, scripts_);
}

std::weak_ptr<platform::WebView> LibCallbackService::webView() const {
  std::lock_guard lock(mutex_);
  return webView_;
}

// Affects later callbacks only; those already posted were given the earlier view.
void LibCallbackService::setWebView(std::weak_ptr<platform::WebView> webView) {
  std::lock_guard lock(mutex_);
  webView_ = std::move(webView);
}

}  // namespace tavrin::window
