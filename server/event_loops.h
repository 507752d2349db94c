#pragma once
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <thread>
#include <vector>

namespace tavrin::server {

// One event loop per core that this process may run on, each on a thread of its own. A loop
// runs the connections it is given from start to end, so they need no locks.
class EventLoops {
 public:
  // `count` loops; 0 means one per core of the process's CPU affinity.
  explicit EventLoops(unsigned count = 0);
  // Stops every loop and waits for its thread; what the loops still hold goes with them.
  ~EventLoops();
  EventLoops(const EventLoops&) = delete;
  EventLoops& operator=(const EventLoops&) = delete;

  // Starts the threads, each named `threadName`.
  void start(const char* threadName);
  // Ends the loops and waits for their threads; the loops' work is dropped at destruction.
  void stop();

  size_t size() const { return loops_.size(); }
  boost::asio::io_context& loop(size_t index) { return *loops_[index]; }

  // Cores of this process's CPU affinity (taskset, cgroup cpusets), at least 1.
  static unsigned usableCores();

 private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
  std::vector<WorkGuard> guards_;
  std::vector<std::thread> threads_;
};

}  // namespace tavrin::server
