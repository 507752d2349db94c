/*
 * Takes a picture of the primary monitor as packed RGBA, by one of two ways. captureMainDisplay()
 * reads the root window of a plain X11 display and sends other displays to the screenshot portal.
 * The portal's way makes a D-Bus call, waits in a nested main loop for a separate signal with the
 * picture's URI, then loads and deletes that file. Both ways end in pictureOf(), and failures go
 * through refused(), which logs the reason and returns it without a picture.
 */
#include "platform/gtk/screen_capture.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string_view>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/gtk/glib_error.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/screen.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// The user may be asked before the portal answers.
constexpr guint kPortalAnswerSeconds = 120;

ScreenCaptureResult refused(std::string reason) {
  log::system("capture: %s", reason.c_str());
  return ScreenCaptureResult{std::nullopt, std::move(reason)};
}

// Copies row by row because a pixbuf's rows may be padded: with 3 channels and a width of 2, a row
// has 6 bytes of pixels but its stride may be 8, while the result takes exactly 2 * 4 = 8 bytes.
// Pixels without alpha become opaque.
ScreenPicture pictureOf(GdkPixbuf* pixbuf) {
  ScreenPicture picture;
  picture.width = gdk_pixbuf_get_width(pixbuf);
  picture.height = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  std::uint8_t* out = picture.rgba.data();
  for (int row = 0; row < picture.height; ++row) {
    const guint8* in = pixels + static_cast<size_t>(row) * stride;
    for (int column = 0; column < picture.width; ++column, in += channels, out += 4) {
      std::memcpy(out, in, 3);
      out[3] = channels == 4 ? in[3] : 255;
    }
  }
  return picture;
}

bool isX11(GdkDisplay* display) {
  return display && std::string_view(G_OBJECT_TYPE_NAME(display)) == "GdkX11Display";
}

// An X server run by a Wayland compositor for its X clients (XWayland) holds in its root window
// only what those clients drew, not what the compositor shows: a picture of it is stale,
// black or upside down. Such a server has the XWAYLAND extension, and its clients find the
// compositor named in WAYLAND_DISPLAY.
bool insideWaylandSession(GdkDisplay* display) {
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  return (wayland && *wayland) || isXWaylandServer(display);
}

ScreenCaptureResult captureRootWindow() {
  GdkWindow* root = gdk_get_default_root_window();
  GdkRectangle area = primaryMonitorGeometry();
  // An empty area is what primaryMonitorGeometry() returns when there is no monitor.
  if (!root || area.width <= 0 || area.height <= 0) return refused("there is no screen");
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height));
  if (!pixbuf) return refused("the X server gave no picture of the screen");
  return ScreenCaptureResult{pictureOf(pixbuf.get()), {}};
}

// The portal's answer to one request.
struct PortalAnswer {
  GMainLoop* loop = nullptr;
  bool answered = false;
  guint32 response = 2;
  std::string uri;
};

void onPortalResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data) {
  auto* answer = static_cast<PortalAnswer*>(data);
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  const gchar* uri = nullptr;
  // "&s" lends a pointer into `results`, so the text is copied before `results` is released.
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
  if (results) g_variant_unref(results);
  answer->answered = true;
  g_main_loop_quit(answer->loop);
}

// Leaves `answered` false, which is how captureThroughPortal() tells a timeout from an answer.
gboolean onPortalTimeout(gpointer data) {
  g_main_loop_quit(static_cast<PortalAnswer*>(data)->loop);
  return G_SOURCE_REMOVE;
}

// The object path of the request the portal makes for `token` (its documented rule).
std::string requestPath(GDBusConnection* bus, const std::string& token) {
  // The unique name ":1.42" becomes "1_42", so the first capture's path is
  // /org/freedesktop/portal/desktop/request/1_42/tavrin_capture1.
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The portal's picture is read and its file removed: it was made only for this call.
ScreenCaptureResult pictureFromPortalFile(const std::string& uri) {
  // Null when the URI does not name a local file; nothing is removed then.
  GText path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path.get()) return refused("the screenshot portal answered with " + uri);
  GlibError error;
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.get(), error.out()));
  // Removed before the result is checked, so a file that cannot be decoded does not stay behind
  // either.
  g_unlink(path.get());
  if (!pixbuf) return refused("cannot read the portal's screenshot: " + error.message());
  return ScreenCaptureResult{pictureOf(pixbuf.get()), {}};
}

}  // namespace

ScreenCaptureResult GtkScreenCapture::captureThroughPortal() {
  GlibError error;
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus)
    return refused(
        "the screen cannot be read directly here, and there is no session bus for the "
        "screenshot portal: " +
        error.message());
  // A new token for each call gives each request its own path, so a late answer to an earlier
  // request does not match this subscription.
  static unsigned counter = 0;
  std::string token = "tavrin_capture" + std::to_string(++counter);
  std::string path = requestPath(bus.get(), token);

  PortalAnswer answer;
  answer.loop = g_main_loop_new(nullptr, FALSE);
  // Subscribed before the call, since the portal may send the response as soon as it has the
  // request. The blocking call does not run the default main context, so an early response waits
  // in the queue until g_main_loop_run() below, and its quit cannot come before the loop runs.
  guint subscription = g_dbus_connection_signal_subscribe(
      bus.get(), kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, onPortalResponse, &answer, nullptr);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  // The reply only says that the request was accepted; the picture's URI comes with the Response
  // signal.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, error.out());
  if (reply) {
    g_variant_unref(reply);
    guint timeout = g_timeout_add_seconds(kPortalAnswerSeconds, onPortalTimeout, &answer);
    // Other sources of the default main context, such as window events and timers, are dispatched
    // during this wait too, so callers must be ready for their own code to run before this
    // returns.
    g_main_loop_run(answer.loop);
    // The timeout holds a pointer to `answer`, a local variable, so one still pending must not
    // outlive this call. One that has fired has removed itself.
    if (answer.answered) g_source_remove(timeout);
  }
  // The signal handler points to `answer` and its loop as well, so it goes before the loop is
  // released.
  g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
  g_main_loop_unref(answer.loop);

  if (!reply)
    return refused(
        "the screen cannot be read directly here, and the screenshot portal is not available: " +
        error.message());
  if (!answer.answered) return refused("the screenshot portal did not answer");
  // A response of 0 without a URI is treated as a refusal too, as there is nothing to read.
  if (answer.response != 0 || answer.uri.empty())
    return refused("the screenshot portal refused the screenshot");
  return pictureFromPortalFile(answer.uri);
}

// The order matters: insideWaylandSession() is asked only about an X11 display, where it decides
// whether the root window can be used.
ScreenCaptureResult GtkScreenCapture::captureMainDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!isX11(display)) return captureThroughPortal();
  if (!insideWaylandSession(display)) return captureRootWindow();
  static bool told = false;
  if (!std::exchange(told, true))
    log::system(
        "capture: this X11 display belongs to a Wayland session, whose screen it does not "
        "hold; the picture is asked of the screenshot portal");
  return captureThroughPortal();
}

}  // namespace tavrin::platform::gtk
