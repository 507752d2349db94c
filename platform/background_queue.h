#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::platform {

enum class QueuePriority { High, Default, Background };

// A concurrent queue of worker threads, for the work that leaves the main thread.
class BackgroundQueue {
 public:
  BackgroundQueue(QueuePriority priority, unsigned workers);
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  // Any thread.
  void post(std::function<void()> work);

 private:
  void runWorker();

  QueuePriority priority_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> pending_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tavrin::platform
