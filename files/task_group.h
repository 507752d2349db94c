#pragma once
// Fork-join work for walks and copies of folder trees: tasks that may add further tasks, run by
// the calling thread together with helper threads that start only as the work grows, so that a
// small tree costs no thread at all.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::files {

// The threads one walk or copy may use: the cores this process may run on (its affinity), at
// least one and at most eight. TAVRIN_FILE_THREADS overrides it, for measuring.
unsigned fileWorkThreads();

class TaskGroup {
 public:
  using Task = std::function<void()>;

  // `threads` counts the calling thread of run().
  explicit TaskGroup(unsigned threads = fileWorkThreads());
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Any thread, from inside a task too. The newest task is taken first, so that a walk goes
  // depth first and holds few folders open at once. Dropped once the group is cancelled.
  void add(Task task);
  // Drops the tasks not yet started; those running finish.
  void cancel();
  // How many tasks wait for a thread; any thread.
  size_t waiting();
  // Runs tasks on the calling thread and the helpers until none is left or running, then
  // joins the helpers. A task's exception cancels the group and is thrown again here.
  void run();

 private:
  void work();
  void startHelperIfNeeded();

  const unsigned threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Task> pending_;
  unsigned running_ = 0;
  bool cancelled_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> helpers_;
};

}  // namespace tavrin::files
