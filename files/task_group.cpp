#include "files/task_group.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

#include "platform/environment.h"

namespace tavrin::files {

namespace {
// Walks and copies of warm trees stop gaining at about eight threads (bench/README.md).
constexpr unsigned kMostThreads = 8;

std::optional<unsigned> chosenThreads() {
  std::optional<std::string> text = platform::Environment::get("TAVRIN_FILE_THREADS");
  if (!text) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value == 0) return std::nullopt;
  return value;
}

unsigned coresAvailable() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
  return std::thread::hardware_concurrency();
}
}  // namespace

unsigned fileWorkThreads() {
  if (auto chosen = chosenThreads()) return *chosen;
  return std::clamp(coresAvailable(), 1u, kMostThreads);
}

TaskGroup::TaskGroup(unsigned threads) : threads_(std::max(1u, threads)) {}

TaskGroup::~TaskGroup() {
  cancel();
  for (auto& helper : helpers_) helper.join();
}

void TaskGroup::add(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    pending_.push_back(std::move(task));
    startHelperIfNeeded();
  }
  changed_.notify_one();
}

// Under the lock. A helper starts while there is more work, running and waiting, than threads
// to do it; the calling thread of run() counts as one.
void TaskGroup::startHelperIfNeeded() {
  size_t threads = helpers_.size() + 1;
  if (threads >= threads_ || running_ + pending_.size() <= threads) return;
  try {
    helpers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Out of threads: the work goes on with those there are.
  }
}

void TaskGroup::cancel() {
  std::vector<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    dropped.swap(pending_);
  }
  changed_.notify_all();
}

size_t TaskGroup::waiting() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void TaskGroup::run() {
  work();
  std::vector<std::thread> helpers;
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    helpers.swap(helpers_);
    failure = failure_;
  }
  for (auto& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

void TaskGroup::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !pending_.empty() || running_ == 0; });
    if (pending_.empty()) return;
    Task task = std::move(pending_.back());
    pending_.pop_back();
    ++running_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    // What the task held (open folders among it) goes before the next task is taken.
    task = nullptr;
    if (failure) cancel();
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--running_ == 0 && pending_.empty()) changed_.notify_all();
  }
}

}  // namespace tavrin::files
