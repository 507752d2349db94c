#pragma once
#include <webkit2/webkit-web-extension.h>

#include "channel/wire_writer.h"
#include "webext/bridge_link.h"

namespace tavrin::webext {

// Carries the console messages of every page of this web process to the application as
// one-way frames over the bridge connection, in the order they are sent. Pages whose process
// has no connection (nothing of the application's own was loaded) keep theirs.
class ConsoleForwarder {
 public:
  explicit ConsoleForwarder(BridgeLink& link) : link_(link) {}
  void watch(WebKitWebExtension* extension);

 private:
  static void onPageCreated(WebKitWebExtension*, WebKitWebPage*, gpointer);
  static void onConsoleMessage(WebKitWebPage*, WebKitConsoleMessage*, gpointer);

  BridgeLink& link_;
  bridge::WireWriter message_;
};

}  // namespace tavrin::webext
