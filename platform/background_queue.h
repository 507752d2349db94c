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
  // Starts with `workers` threads and adds one, up to `maxWorkers`, whenever work arrives while
  // every thread is busy, so that long jobs do not hold up later ones.
  BackgroundQueue(QueuePriority priority, unsigned workers, unsigned maxWorkers);
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  // Any thread.
  void post(std::function<void()> work);

 private:
  void startWorker();
  void runWorker();

  QueuePriority priority_;
  unsigned maxWorkers_;
  unsigned idle_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> pending_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The process's concurrent queue of default priority, for jobs that nothing waits for (plug-in
// tasks). It is never destroyed, so quitting does not wait for a job that runs long.
BackgroundQueue& defaultBackgroundQueue();

}  // namespace tavrin::platform
