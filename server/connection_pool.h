#pragma once
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::server {

// The threads that serve the local server's connections. The server library keeps a thread
// for as long as a connection stays open (keep-alive, or a response held back), so a fixed
// pool smaller than the number of open connections would leave new ones waiting for old ones
// to close. This pool starts a thread whenever every thread is busy, up to a limit; past the
// limit, connections wait their turn. Threads are kept until the pool shuts down.
class ConnectionPool : public httplib::TaskQueue {
 public:
  ConnectionPool(unsigned initialThreads, unsigned maximumThreads);
  ~ConnectionPool() override;

  // Any thread.
  void enqueue(std::function<void()> task) override;
  void shutdown() override;

 private:
  void startThread();
  void serve();

  const unsigned maximumThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> pending_;
  std::vector<std::thread> threads_;
  unsigned idleThreads_ = 0;
  bool stopping_ = false;
};

}  // namespace tavrin::server
