#include "platform/background_queue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrin::platform {

namespace {
int niceValueFor(QueuePriority priority) {
  switch (priority) {
    case QueuePriority::High:
      return 0;
    case QueuePriority::Default:
      return 0;
    case QueuePriority::Background:
      return 10;
  }
  return 0;
}
}  // namespace

BackgroundQueue::BackgroundQueue(QueuePriority priority, unsigned workers) : priority_(priority) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { runWorker(); });
}

BackgroundQueue::~BackgroundQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void BackgroundQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void BackgroundQueue::runWorker() {
  // Lowering a thread's priority is allowed without privileges; raising it is not.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceValueFor(priority_));
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      work = std::move(pending_.front());
      pending_.pop_front();
    }
    work();
  }
}

}  // namespace tavrin::platform
