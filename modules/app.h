#pragma once
#include <memory>
#include <optional>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "bridge/opaque_object.h"
#include "bridge/script_result.h"
#include "platform/json.h"
#include "platform/power_events.h"

namespace tavrin::modules {

// The page's `app`: the application's identity texts from its Info.plist, quitting, showing
// and hiding, the desktop's handlers for URLs, files and applications, a new mail message, and
// the "sleep" and "wake" DOM events. Operations take plain script values and answer by their
// return value. Main thread.
class App final : public bridge::BridgeObject {
 public:
  // initWithWebView: — listens for sleep and wake until it is destroyed.
  explicit App(bridge::BridgeObjectContext context);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const bridge::BridgeClass& bridgeClass() const override;

  void terminate();
  void activate();
  void hide();
  void unhide();
  void beep();
  // open: — only a text that is a URL is opened.
  void open(const bridge::Argument& url);
  // launch: — a desktop application's id or name, or a path to a program or .desktop file.
  void launch(const bridge::Argument& application);
  void openFile(const bridge::Argument& path);
  // sendEmailWithMail:Address:Subject:Body: — `mail` is not used.
  void sendEmailWithMail(const bridge::Argument& mail, const bridge::Argument& address,
                         const bridge::Argument& subject, const bridge::Argument& body);
  std::optional<std::string> getAppName() const { return name_; }
  std::optional<std::string> getAppVersion() const { return ver_; }

  // The field accessors, reached under their default script names.
  std::optional<std::string> name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  std::optional<std::string> ver() const { return ver_; }
  void setVer(std::optional<std::string> ver) { ver_ = std::move(ver); }
  std::optional<std::string> copyright() const { return copyright_; }
  void setCopyright(std::optional<std::string> copyright) { copyright_ = std::move(copyright); }
  std::optional<std::string> notes() const { return notes_; }
  void setNotes(std::optional<std::string> notes) { notes_ = std::move(notes); }
  // An opaque object holding the dictionary, which script can only hand back: the same one
  // each time, so that asking again costs nothing new.
  bridge::ScriptResult infoDictionary() const;
  void setInfoDictionary(const bridge::Argument& dictionary);
  bridge::ScriptResult webView() const;
  void setWebView(const bridge::Argument& webView);

  // The notification handlers: fire "sleep" and "wake" on the page's document.
  void receiveSleepNotification(const bridge::Argument& notification);
  void receiveWakeNotification(const bridge::Argument& notification);

  // "mailto:%@?Subject=%@&body=%@" with every space turned into "%20", nothing else escaped.
  static std::string mailUrl(const std::string& address, const std::string& subject,
                             const std::string& body);

 private:
  void openUrlText(const std::string& text);

  bridge::BridgeObjectContext context_;
  std::weak_ptr<platform::WebView> webView_;
  // What script gets for webView_: made once it asks, replaced with the view.
  mutable std::shared_ptr<bridge::OpaqueObject> webViewObject_;
  // The dictionary as script holds it, or null.
  std::shared_ptr<bridge::OpaqueObject> infoDictionary_;
  std::optional<std::string> name_;
  std::optional<std::string> copyright_;
  std::optional<std::string> ver_;
  std::optional<std::string> notes_;
  // Last, so that it ends before anything a power change uses.
  std::unique_ptr<platform::PowerSubscription> power_;
};

}  // namespace tavrin::modules
