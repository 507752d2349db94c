#pragma once

namespace tavrin::platform {

// The application as the desktop sees it: brought to the front, hidden with all of its windows
// and shown again. Main thread.
class ApplicationControl {
 public:
  virtual ~ApplicationControl() = default;

  // Shows what hide() took away and brings the application's window to the front.
  virtual void activate() = 0;
  // Takes every visible window of the application off the screen.
  virtual void hide() = 0;
  // Puts back the windows that hide() took away.
  virtual void unhide() = 0;
  // The desktop's alert sound, once.
  virtual void beep() = 0;
};

}  // namespace tavrin::platform
