/*
 * Runs queued tasks in order of arrival on threads added on demand; mutex_ guards the queue, the
 * thread list, the idle count and the stop flag.
 */
#include "server/connection_pool.h"

#include <algorithm>

#include "platform/thread_name.h"

namespace tavrin::server {

ConnectionPool::ConnectionPool(unsigned initialThreads, unsigned maximumThreads)
    : maximumThreads_(std::max(1u, maximumThreads)) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < std::min(initialThreads, maximumThreads_); ++i) startThread();
}

ConnectionPool::~ConnectionPool() { shutdown(); }

void ConnectionPool::startThread() {
  // Needs mutex_ held. The thread counts as idle before it runs, so the next enqueue does not
  // overlook it.
  ++idleThreads_;
  threads_.emplace_back([this] { serve(); });
}

void ConnectionPool::enqueue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    pending_.push_back(std::move(task));
    if (idleThreads_ < pending_.size() && threads_.size() < maximumThreads_) startThread();
  }
  wake_.notify_one();
}

void ConnectionPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Joined outside the lock, which serve needs to finish; a second shutdown finds no threads
    // left.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void ConnectionPool::serve() {
  platform::setCurrentThreadName("HTTPConnection");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Tasks still queued at shutdown are run before the threads leave.
    if (pending_.empty()) return;
    std::function<void()> task = std::move(pending_.front());
    pending_.pop_front();
    --idleThreads_;
    lock.unlock();
    task();
    lock.lock();
    ++idleThreads_;
  }
}

}  // namespace tavrin::server
