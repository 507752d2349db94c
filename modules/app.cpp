/*
 * Serves script calls on `app` by passing them to the platform services held in the shell, and
 * turns power changes into DOM events for the current page. The constructor reads the bundle's
 * info dictionary once, wraps it in an opaque object and derives four texts from it; from then on
 * each is stored and replaced separately. Operations that take a script value convert it inside
 * logFailures, so a std::exception raised there ends in the log instead of reaching the caller.
 */
#include "modules/app.h"

#include <exception>
#include <stdexcept>

#include "bridge/exposure_of.h"
#include "bridge/js_event_helper.h"
#include "bridge/opaque_object.h"
#include "bridge/util_tool.h"
#include "modules/object_text.h"
#include "modules/plain_value.h"
#include "modules/url_syntax.h"
#include "platform/log.h"
#include "platform/source_line.h"

namespace tavrin::modules {

namespace {
std::optional<std::string> infoText(const Json& info, const char* key) {
  return objectText(bridge::UtilTool::member(info, key));
}

std::shared_ptr<bridge::OpaqueObject> dictionaryObject(Json info) {
  // With no info the holder itself is null, and dictionaryOf then reads it as a null Json.
  if (info.is_null()) return nullptr;
  return std::make_shared<bridge::OpaqueObject>(std::move(info));
}

const Json& dictionaryOf(const std::shared_ptr<bridge::OpaqueObject>& object) {
  // Being static, the null value outlives the call, so a reference to it can be returned. The
  // pointer form of any_cast yields null instead of throwing when the holder contains another
  // type, which leads here too.
  static const Json none;
  const Json* value = object ? std::any_cast<Json>(&object->value()) : nullptr;
  return value ? *value : none;
}

template <typename Work>
// The log line names the calling operation's own source line.
void logFailures(const char* operation, Work work, SourceLine caller = SourceLine::current()) {
  // The work runs at once on the caller's stack, so the lambdas below may capture their arguments
  // by reference. Only exceptions derived from std::exception stop here; anything else passes
  // through.
  try {
    work();
  } catch (const std::exception& failure) {
    ::tavrin::log::caughtFailure(operation, caller, failure.what());
  }
}
}  // namespace

// Members are initialized in the header's declaration order, not in the order written here.
// context_ must stay declared ahead of webView_ and infoDictionary_, and infoDictionary_ ahead of
// the four texts, since each reads the earlier one.
App::App(bridge::BridgeObjectContext context)
    : context_(std::move(context)),
      webView_(context_.webView),
      infoDictionary_(dictionaryObject(context_.shell.bundle.info())),
      name_(infoText(dictionaryOf(infoDictionary_), "CFBundleDisplayName")),
      copyright_(infoText(dictionaryOf(infoDictionary_), "NSHumanReadableCopyright")),
      ver_(infoText(dictionaryOf(infoDictionary_), "CFBundleShortVersionString")),
      notes_(infoText(dictionaryOf(infoDictionary_), "QuorvexAppNotes")) {
  // As receiveSleepNotification: and receiveWakeNotification: do; the sleep waits until this
  // page has been handed its event.
  power_ = context_.shell.platform.powerEvents().subscribe(
      [this](platform::PowerChange change, platform::SleepDelay delay) {
        // Every change other than WillSleep is reported as "wake". webView_ is read when the
        // change arrives, so events follow a view assigned later through setWebView.
        bool sleeping = change == platform::PowerChange::WillSleep;
        bridge::JSEventHelper::triggerEvent(context_.shell, sleeping ? "sleep" : "wake", webView_,
                                            std::move(delay));
      });
}

App::~App() = default;

// The table is built on the first call and shared by every App. The first text is the selector and
// the last, where given, the name script uses; the accessors without one go by their default
// script names.
const bridge::BridgeClass& App::bridgeClass() const {
  static const bridge::BridgeClass table =
      bridge::ExposureOf<App>("App")
          .operation("terminate", &App::terminate, "terminate")
          .operation("activate", &App::activate, "activate")
          .operation("hide", &App::hide, "hide")
          .operation("unhide", &App::unhide, "unhide")
          .operation("beep", &App::beep, "beep")
          .operation("open:", &App::open, "open")
          .operation("launch:", &App::launch, "launch")
          .operation("openFile:", &App::openFile, "openFile")
          .operation("sendEmailWithMail:Address:Subject:Body:", &App::sendEmailWithMail,
                     "sendEmailWithMail")
          .operation("getAppName", &App::getAppName, "getAppName")
          .operation("getAppVersion", &App::getAppVersion, "getAppVersion")
          .operation("name", &App::name)
          .operation("setName:", &App::setName)
          .operation("ver", &App::ver)
          .operation("setVer:", &App::setVer)
          .operation("copyright", &App::copyright)
          .operation("setCopyright:", &App::setCopyright)
          .operation("notes", &App::notes)
          .operation("setNotes:", &App::setNotes)
          .operation("infoDictionary", &App::infoDictionary)
          .operation("setInfoDictionary:", &App::setInfoDictionary)
          .operation("webView", &App::webView)
          .operation("setWebView:", &App::setWebView)
          .operation("receiveSleepNotification:", &App::receiveSleepNotification)
          .operation("receiveWakeNotification:", &App::receiveWakeNotification);
  return table;
}

void App::terminate() { context_.shell.platform.quit(); }

void App::activate() { context_.shell.platform.applicationControl().activate(); }

void App::hide() { context_.shell.platform.applicationControl().hide(); }

void App::unhide() { context_.shell.platform.applicationControl().unhide(); }

void App::beep() { context_.shell.platform.applicationControl().beep(); }

// Shared by open and sendEmailWithMail. A text that isUrlText rejects is dropped without an
// exception, so nothing is logged either.
void App::openUrlText(const std::string& text) {
  if (isUrlText(text)) context_.shell.platform.workspace().openUri(text);
}

void App::open(const bridge::Argument& url) {
  logFailures("-[App open:]", [&] {
    if (auto text = plainText(url)) openUrlText(*text);
  });
}

void App::launch(const bridge::Argument& application) {
  logFailures("-[App launch:]", [&] {
    if (auto text = plainText(application))
      context_.shell.platform.workspace().launchApplication(*text);
  });
}

void App::openFile(const bridge::Argument& path) {
  logFailures("-[App openFile:]", [&] {
    // An argument without plain text ends the operation quietly, whereas a NUL in the path throws
    // and so leaves a log line.
    std::optional<std::string> text = plainText(path);
    if (!text) return;
    // The system would read the path only up to the NUL, and open another file.
    if (text->find('\0') != std::string::npos)
      throw std::invalid_argument("openFile: the path holds a NUL character");
    context_.shell.platform.workspace().openFile(*text);
  });
}

std::string App::mailUrl(const std::string& address, const std::string& subject,
                         const std::string& body) {
  // Address "x", subject "Hi all" and body "See you" give
  // "mailto:x?Subject=Hi%20all&body=See%20you". The replacement runs over the joined text, so
  // spaces in all three parts are covered.
  std::string text = "mailto:" + address + "?Subject=" + subject + "&body=" + body;
  std::string url;
  for (char c : text) url += c == ' ' ? std::string("%20") : std::string(1, c);
  return url;
}

void App::sendEmailWithMail(const bridge::Argument&, const bridge::Argument& address,
                            const bridge::Argument& subject, const bridge::Argument& body) {
  logFailures("-[App sendEmailWithMail:Address:Subject:Body:]", [&] {
    // The finished text passes the same URL check as open:, so one that fails it opens no mail
    // window.
    openUrlText(mailUrl(plainTextOrNull(address), plainTextOrNull(subject), plainTextOrNull(body)));
  });
}

bridge::ScriptResult App::infoDictionary() const {
  return bridge::ScriptResult::object(infoDictionary_);
}

void App::setInfoDictionary(const bridge::Argument& dictionary) {
  logFailures("-[App setInfoDictionary:]", [&] {
    if (dictionary.isNone()) {
      infoDictionary_ = nullptr;
      return;
    }
    // The first cast rejects objects of another bridge class, the second an opaque object holding
    // something else, such as the one webView() returns. The throw comes before the assignment, so
    // a rejected value leaves the old dictionary in place.
    auto holder = std::dynamic_pointer_cast<bridge::OpaqueObject>(dictionary.object());
    if (!holder || !std::any_cast<Json>(&holder->value()))
      throw bridge::ConversionError("expected a dictionary, got " + dictionary.describe());
    // The object itself is kept: it holds a value that never changes.
    infoDictionary_ = std::move(holder);
  });
}

bridge::ScriptResult App::webView() const {
  // A view that is gone gives an empty result even when an object for it was already made. The
  // object holds a weak pointer, so script that keeps it does not keep the view alive.
  if (webView_.expired()) return {};
  if (!webViewObject_) webViewObject_ = std::make_shared<bridge::OpaqueObject>(webView_);
  return bridge::ScriptResult::object(webViewObject_);
}

void App::setWebView(const bridge::Argument& webView) {
  logFailures("-[App setWebView:]", [&] {
    if (webView.isNone()) {
      webView_.reset();
      webViewObject_.reset();
      return;
    }
    // Takes back the kind of object webView() hands out, recognized by the exact type
    // std::weak_ptr<platform::WebView>. Both members change only after that check and always
    // together, so webView() keeps answering with the object that matches webView_.
    auto holder = std::dynamic_pointer_cast<bridge::OpaqueObject>(webView.object());
    using View = std::weak_ptr<platform::WebView>;
    const View* value = holder ? std::any_cast<View>(&holder->value()) : nullptr;
    if (!value) throw bridge::ConversionError("expected a web view, got " + webView.describe());
    webView_ = *value;
    webViewObject_ = std::move(holder);
  });
}

// Fires the event the power subscription would, but passes no SleepDelay; the notification is
// ignored.
void App::receiveSleepNotification(const bridge::Argument&) {
  bridge::JSEventHelper::triggerEvent(context_.shell, "sleep", webView_);
}

void App::receiveWakeNotification(const bridge::Argument&) {
  bridge::JSEventHelper::triggerEvent(context_.shell, "wake", webView_);
}

}  // namespace tavrin::modules
