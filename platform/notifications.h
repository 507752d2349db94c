#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tavrin::platform {

// One desktop notification. A missing title or body shows none.
struct DesktopNotification {
  std::optional<std::string> title;
  std::optional<std::string> body;
  // Plays the desktop's default sound for a new message with it.
  bool withSound = false;
};

// The desktop's notification server (the one that owns org.freedesktop.Notifications on the
// session bus). Main thread.
class Notifications {
 public:
  using Activated = std::function<void()>;

  virtual ~Notifications() = default;

  // Whether a notification server runs now, or the bus can start one. Asked each time.
  virtual bool available() = 0;
  // Posts `notification` without waiting for the server; `activated` runs on the main thread
  // when the user clicks it. Nothing is reported when no server takes it.
  virtual void post(const DesktopNotification& notification, Activated activated) = 0;
};

}  // namespace tavrin::platform
