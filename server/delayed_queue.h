#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace tavrin::server {

// Runs work once its delay has passed, on one background-priority thread of its own; work whose
// time has not come when the queue is destroyed is dropped. Waiting costs no thread of its own,
// so any number of delayed items may be pending at once.
class DelayedQueue {
 public:
  using Clock = std::chrono::steady_clock;

  DelayedQueue();
  ~DelayedQueue();
  DelayedQueue(const DelayedQueue&) = delete;
  DelayedQueue& operator=(const DelayedQueue&) = delete;

  // Any thread.
  void postAfter(Clock::duration delay, std::function<void()> work);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> pending_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tavrin::server
