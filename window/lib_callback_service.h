#pragma once
#include <tavrin/plugin.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "platform/json.h"
#include "platform/notification_center.h"

namespace tavrin::window {

// The plug-in relay of one window object: turns the reports of plug-in tasks into script
// callbacks in its web view. Tasks reach it as their delegate, or through the plug-in
// notification, which every relay observes from any sender. The page sees it as an opaque
// object. Its report handlers may be called from any thread: they log on that thread and
// leave the callback's evaluation to the main thread.
class LibCallbackService final : public bridge::BridgeObject,
                                 public std::enable_shared_from_this<LibCallbackService> {
 public:
  static constexpr const char* kPluginNotification = TAVRIN_PLUGIN_NOTIFICATION;

  // initWithWebView: — a relay for the context's web view, observing the plug-in notification
  // on `center`. Main thread.
  static std::shared_ptr<LibCallbackService> initWithWebView(
      const bridge::BridgeObjectContext& context,
      platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
  // Stops observing the notification. Any thread.
  ~LibCallbackService() override;
  LibCallbackService(const LibCallbackService&) = delete;
  LibCallbackService& operator=(const LibCallbackService&) = delete;

  const bridge::BridgeClass& bridgeClass() const override;

  // receivePluginNotification: — a dictionary object's `data` goes to the page function named
  // by its `passback`; any other object is ignored. Any thread.
  void receivePluginNotification(const platform::Notification& notification);
  // taskService:didPassBackInfo:withCallback: — `info` goes to the page function `callback`;
  // `serviceClassName` names the sender in the log. Any thread.
  void taskServiceDidPassBackInfo(std::string_view serviceClassName, const Json& info,
                                  std::string_view callback);

  // Any thread.
  std::weak_ptr<platform::WebView> webView() const;
  void setWebView(std::weak_ptr<platform::WebView> webView);

  // The delegate handed to task classes. It stays valid for the life of the process, so a
  // task may keep it after this relay has gone; it then answers TAVRIN_STATUS_GONE.
  const tavrin_delegate* delegate() const { return delegate_; }

 private:
  explicit LibCallbackService(const bridge::BridgeObjectContext& context);
  void scheduleCallback(std::string_view callback, const Json& value) const;

  platform::MainQueue& mainQueue_;
  std::shared_ptr<bridge::PageScripts> scripts_;
  mutable std::mutex mutex_;
  std::weak_ptr<platform::WebView> webView_;
  const tavrin_delegate* delegate_ = nullptr;
  platform::NotificationCenter::Observation observation_;
};

}  // namespace tavrin::window
