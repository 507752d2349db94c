#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "platform/file_descriptor.h"
#include "platform/main_queue.h"

namespace tavrin::platform {

// A timer of the main loop: once armed, `fire` runs on the main thread when the delay has
// passed, unless the timer is disarmed or destroyed first. A timerfd watched by the queue, so
// it works with every backend's loop, and made up front, so arming needs no new descriptor.
// Main thread.
class LoopTimer {
 public:
  // Throws std::system_error when no timer descriptor can be made.
  LoopTimer(MainQueue& queue, std::function<void()> fire);
  ~LoopTimer();
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Fires once after `delay`; arming again replaces the previous delay.
  void arm(std::chrono::milliseconds delay);
  void disarm();

 private:
  void expired();

  FileDescriptor timer_;
  std::function<void()> fire_;
  std::unique_ptr<FdWatch> watch_;
};

}  // namespace tavrin::platform
