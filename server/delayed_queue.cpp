/*
 * One worker sleeps until the earliest entry of a time-ordered map is due, then runs it with the
 * mutex released, so work may itself post more.
 */
#include "server/delayed_queue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/thread_name.h"

namespace tavrin::server {

namespace {
constexpr int kBackgroundNice = 10;
}

DelayedQueue::DelayedQueue() : worker_([this] { run(); }) {}

DelayedQueue::~DelayedQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void DelayedQueue::postAfter(Clock::duration delay, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    pending_.emplace(Clock::now() + delay, std::move(work));
  }
  wake_.notify_all();
}

void DelayedQueue::run() {
  platform::setCurrentThreadName("DelayedQueue");
  // On Linux a thread id here lowers the priority of this thread alone.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kBackgroundNice);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto next = pending_.begin();
    if (Clock::now() < next->first) {
      // A new item may be due sooner, so each wake-up looks at the front of the map again.
      wake_.wait_until(lock, next->first);
      continue;
    }
    std::function<void()> work = std::move(next->second);
    pending_.erase(next);
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace tavrin::server
