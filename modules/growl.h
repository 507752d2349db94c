#pragma once
#include <memory>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "modules/growl_client.h"

namespace tavrin::modules {

// The page's `growl`: notifications through the Growl client library the bundle ships in
// Contents/Frameworks, registered under the name "Callback" with one kind, "Growl
// Notification". Without the library they go to the desktop's notification server. A click on
// one brings the application's window to the front. Main thread.
class Growl final : public bridge::BridgeObject {
 public:
  static constexpr const char* kApplicationName = "Callback";
  static constexpr const char* kNotificationName = "Growl Notification";

  explicit Growl(bridge::BridgeObjectContext context);
  ~Growl() override;
  Growl(const Growl&) = delete;
  Growl& operator=(const Growl&) = delete;

  const bridge::BridgeClass& bridgeClass() const override;

  // notify: — {"title", "content"}.
  void notify(const bridge::Argument& argument);

  // The delegate's answers to the service.
  static std::string applicationNameForGrowl() { return kApplicationName; }
  // growlNotificationWasClicked: — makes the application the active one.
  void growlNotificationWasClicked(const std::string& clickContext);

  bool isRegistered() const { return registered_; }

 private:
  struct Registration;
  void registerWithService();

  bridge::BridgeObjectContext context_;
  std::shared_ptr<GrowlClient> client_;
  std::unique_ptr<Registration> registration_;
  bool registered_ = false;
};

}  // namespace tavrin::modules
