/*
 * Runs posted jobs on a group of threads that share one deque under one mutex. post() appends a
 * job and wakes a thread; runWorker() takes jobs from the front, so they start in posting order,
 * and runs them with the mutex released. The idle count, kept under the same mutex, tells post()
 * when to add a thread.
 */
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

BackgroundQueue::BackgroundQueue(QueuePriority priority, unsigned workers)
    : BackgroundQueue(priority, workers, workers) {}

BackgroundQueue::BackgroundQueue(QueuePriority priority, unsigned workers, unsigned maxWorkers)
    : priority_(priority), maxWorkers_(maxWorkers) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < workers; ++i) startWorker();
}

// Under the lock. A thread counts as idle from its start until it takes work.
void BackgroundQueue::startWorker() {
  ++idle_;
  workers_.emplace_back([this] { runWorker(); });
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
    // Each idle thread can take one waiting job, so with 2 idle threads a third pending job starts
    // another.
    if (idle_ < pending_.size() && workers_.size() < maxWorkers_) startWorker();
  }
  wake_.notify_one();
}

void BackgroundQueue::runWorker() {
  // Lowering a thread's priority is allowed without privileges; raising it is not.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceValueFor(priority_));
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Stopping ends a thread only once the deque is empty, so the destructor's join waits for jobs
    // still pending.
    if (pending_.empty()) return;
    --idle_;
    std::function<void()> work = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    work();
    // Frees the job's captures before locking again, so a destructor among them may call post()
    // without deadlock.
    work = nullptr;
    lock.lock();
    ++idle_;
  }
}

BackgroundQueue& defaultBackgroundQueue() {
  static BackgroundQueue* queue = new BackgroundQueue(QueuePriority::Default, 2, 64);
  return *queue;
}

}  // namespace tavrin::platform
