#pragma once
#include <functional>

namespace tavrin::platform {

// The main thread's event loop.
class MainQueue {
 public:
  virtual ~MainQueue() = default;

  // Any thread. Runs `work` on the main thread at a later turn of the loop, also while a modal
  // dialog or a menu runs its own loop. Work posted from one thread runs in posting order.
  virtual void post(std::function<void()> work) = 0;

  // Any thread. True on the thread that runs the loop.
  virtual bool isMainThread() const = 0;
};

}  // namespace tavrin::platform
