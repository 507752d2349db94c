#include "platform/loop_timer.h"

#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tavrin::platform {

namespace {
void setTimer(int fd, std::int64_t milliseconds) {
  itimerspec when{};
  when.it_value.tv_sec = milliseconds / 1000;
  when.it_value.tv_nsec = (milliseconds % 1000) * 1000000;
  if (::timerfd_settime(fd, 0, &when, nullptr) != 0)
    throw std::system_error(errno, std::generic_category(), "timerfd_settime");
}
}  // namespace

LoopTimer::LoopTimer(MainQueue& queue, std::function<void()> fire)
    : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
      fire_(std::move(fire)) {
  if (!timer_.valid()) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  watch_ = queue.watchReadable(timer_.get(), [this] { expired(); });
}

LoopTimer::~LoopTimer() { watch_.reset(); }

// A zero value disarms a timerfd, so the shortest delay is one millisecond.
void LoopTimer::arm(std::chrono::milliseconds delay) {
  setTimer(timer_.get(), std::max<std::int64_t>(delay.count(), 1));
}

void LoopTimer::disarm() { setTimer(timer_.get(), 0); }

void LoopTimer::expired() {
  std::uint64_t count = 0;
  if (::read(timer_.get(), &count, sizeof count) != sizeof count) return;
  // The work may destroy this timer; it runs from a copy.
  auto fire = fire_;
  if (fire) fire();
}

}  // namespace tavrin::platform
