// The web platform's permission requests and the notifications of pages, handed to the
// delegate. Without a delegate every request is refused and no notification shown.
#include <memory>
#include <vector>

#include "platform/gtk/web_view.h"

namespace tavrin::platform::gtk {

namespace {
// The permissions a request asks for; none for a kind the shell does not give (the display,
// pointer lock, storage access, ...), which is then refused.
std::vector<WebPermission> permissionsAskedBy(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {WebPermission::Notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {WebPermission::Geolocation};
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return {};
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  if (webkit_user_media_permission_is_for_display_device(media)) return {};
  std::vector<WebPermission> asked;
  if (webkit_user_media_permission_is_for_video_device(media))
    asked.push_back(WebPermission::Camera);
  if (webkit_user_media_permission_is_for_audio_device(media))
    asked.push_back(WebPermission::Microphone);
  return asked;
}
}  // namespace

void GtkWebView::connectPermissionSignals() {
  g_signal_connect(view_.get(), "permission-request", G_CALLBACK(onPermissionRequest), this);
  g_signal_connect(view_.get(), "show-notification", G_CALLBACK(onShowNotification), this);
}

gboolean GtkWebView::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request,
                                         gpointer data) {
  WebViewUiDelegate* delegate = static_cast<GtkWebView*>(data)->uiDelegate_;
  std::vector<WebPermission> asked = permissionsAskedBy(request);
  // Held while the delegate may ask the user in a nested loop.
  auto held = GObjectPtr<WebKitPermissionRequest>::retain(request);
  if (delegate && !asked.empty() && delegate->allowWebPermissions(asked))
    webkit_permission_request_allow(held.get());
  else
    webkit_permission_request_deny(held.get());
  return TRUE;
}

gboolean GtkWebView::onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                        gpointer data) {
  WebViewUiDelegate* delegate = static_cast<GtkWebView*>(data)->uiDelegate_;
  if (!delegate) return TRUE;
  PageNotification shown;
  if (const gchar* title = webkit_notification_get_title(notification)) shown.title = title;
  if (const gchar* body = webkit_notification_get_body(notification)) shown.body = body;
  std::shared_ptr<WebKitNotification> clicked(WEBKIT_NOTIFICATION(g_object_ref(notification)),
                                              g_object_unref);
  delegate->showPageNotification(shown, [clicked] { webkit_notification_clicked(clicked.get()); });
  return TRUE;
}

}  // namespace tavrin::platform::gtk
