/*
 * Sends script notifications through a Growl client library loaded from the bundle, or through the
 * desktop's notification service when that library cannot be loaded. The constructor makes this
 * choice by filling client_ or leaving it null, and notify follows it on each call. After a
 * successful load, the object registers a delegate whose memory it owns, and the destructor
 * withdraws it before that memory goes.
 */
#include "modules/growl.h"

#include <exception>
#include <optional>

#include "bridge/exposure_of.h"
#include "bridge/util_tool.h"
#include "platform/log.h"

namespace tavrin::modules {

namespace {
// The one delegate the library has; a Growl object that goes away clears it only when it is
// still its own.
const void* currentDelegate = nullptr;

// A missing key stays distinct from an empty text: it gives no value, which notify hands to the
// library as a null pointer. The key is tested first so that the lookup is made only when it
// exists.
std::optional<std::string> optionalText(const Json& arguments, const char* key) {
  if (!bridge::UtilTool::isContainKey(key, &arguments)) return std::nullopt;
  return bridge::readText(arguments[key]);
}
}  // namespace

// What the library is given and calls back with; kept alive by the Growl object.
struct Growl::Registration {
  // The registration's C structures point at this string's characters and at the array below, so
  // neither may change or move while the library holds the delegate.
  std::string icon;
  const char* kinds[1] = {kNotificationName};
  TavrinGrowlRegistration registration{};
  TavrinGrowlDelegate delegate{};
  platform::MainQueue* queue = nullptr;
  platform::ApplicationControl* application = nullptr;
};

Growl::Growl(bridge::BridgeObjectContext context) : context_(std::move(context)) {
  std::string error;
  client_ = GrowlClient::load(context_.shell.bundle.frameworksPath() / TAVRIN_GROWL_LIBRARY, error);
  // This is not fatal: client_ stays null and notify takes the desktop path.
  if (!client_) {
    log::system("Growl: the Growl client library failed to load: %s", error.c_str());
    return;
  }
  registerWithService();
}

Growl::~Growl() {
  // If A and then B register, currentDelegate is B's registration; destroying A leaves it alone,
  // and destroying B clears it.
  if (client_ && registered_ && currentDelegate == registration_.get()) {
    client_->setDelegate(nullptr);
    currentDelegate = nullptr;
  }
}

void Growl::registerWithService() {
  registration_ = std::make_unique<Registration>();
  Registration& r = *registration_;
  if (auto icon = context_.shell.bundle.infoText("CFBundleIconFile"))
    r.icon = (context_.shell.bundle.resourcesPath() / *icon).string();
  // The icon path is complete by now; changing r.icon after c_str() is taken could leave the
  // pointer dangling.
  r.registration.application_name = kApplicationName;
  r.registration.application_icon = r.icon.empty() ? nullptr : r.icon.c_str();
  r.registration.all_notifications = r.kinds;
  r.registration.all_notifications_count = 1;
  r.registration.default_notifications = r.kinds;
  r.registration.default_notifications_count = 1;
  r.queue = &context_.mainQueue();
  r.application = &context_.shell.platform.applicationControl();
  r.delegate.registration = &r.registration;
  r.delegate.user_data = &r;
  // The library may call from any thread; the activation happens on the main thread.
  r.delegate.clicked = [](const char*, void* data) {
    // The callback captures nothing, as a C function pointer requires, and gets its state from
    // user_data. The application pointer is copied out first, so the queued task does not touch
    // the Registration, which may be gone when it runs.
    auto* self = static_cast<Registration*>(data);
    platform::ApplicationControl* application = self->application;
    self->queue->post([application] { application->activate(); });
  };
  registered_ = client_->setDelegate(&r.delegate);
  if (registered_) currentDelegate = &r;
}

const bridge::BridgeClass& Growl::bridgeClass() const {
  static const bridge::BridgeClass table =
      bridge::ExposureOf<Growl>("Growl").operation("notify:", &Growl::notify, "notify");
  return table;
}

void Growl::growlNotificationWasClicked(const std::string&) {
  context_.shell.platform.applicationControl().activate();
}

void Growl::notify(const bridge::Argument& argument) {
  try {
    Json arguments = bridge::UtilTool::argumentObject(argument);
    // These locals own the characters the notification points at, so they must live until the
    // library's notify returns.
    auto title = optionalText(arguments, "title");
    auto content = optionalText(arguments, "content");
    if (client_) {
      TavrinGrowlNotification notification{};
      notification.title = title ? title->c_str() : nullptr;
      notification.description = content ? content->c_str() : nullptr;
      notification.notification_name = kNotificationName;
      notification.click_context = "";
      // A refusal is only logged; the message is not sent again through the desktop service.
      if (!client_->notify(notification)) log::warning("Growl: the service refused a notification");
      return;
    }
    platform::DesktopNotification notification{title, content, false};
    platform::ApplicationControl& application = context_.shell.platform.applicationControl();
    // Captures the application control and not `this`, so a click may arrive after this Growl
    // object is gone.
    context_.shell.platform.notifications().post(notification,
                                                 [&application] { application.activate(); });
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Growl notify:]", SourceLine::current(), failure.what());
  }
}

}  // namespace tavrin::modules
