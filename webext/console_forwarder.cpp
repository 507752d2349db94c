/*
 * Hooks the console signal of each new page and writes its messages into one reused buffer, which
 * goes out as a one-way frame; a message that comes without a connection is dropped.
 */
#include "webext/console_forwarder.h"

namespace tavrin::webext {

void ConsoleForwarder::watch(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), this);
}

void ConsoleForwarder::onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  g_signal_connect(page, "console-message-sent", G_CALLBACK(onConsoleMessage), data);
}

void ConsoleForwarder::onConsoleMessage(WebKitWebPage* page, WebKitConsoleMessage* message,
                                        gpointer data) {
  auto* self = static_cast<ConsoleForwarder*>(data);
  bridge::BridgeClient* client = self->link_.client();
  if (!self->link_.isConnected() || !client) return;
  const gchar* source = webkit_console_message_get_source_id(message);
  const gchar* text = webkit_console_message_get_text(message);
  bridge::WireWriter& out = self->message_;
  // The writer is a member shared by all messages, so the last frame is cleared first.
  out.reset();
  out.begin(bridge::protocol::Kind::Console);
  out.u64(webkit_web_page_get_id(page));
  // A null source goes out as an empty string, keeping the field in place.
  out.text(source ? source : "");
  out.u32(webkit_console_message_get_line(message));
  out.text(text ? text : "");
  out.end();
  client->sendOneWay(out);
}

}  // namespace tavrin::webext
