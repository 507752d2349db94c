#include "server/event_loops.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include "platform/thread_name.h"

namespace tavrin::server {

unsigned EventLoops::usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
    return static_cast<unsigned>(CPU_COUNT(&cores));
  unsigned known = std::thread::hardware_concurrency();
  return known ? known : 1;
}

EventLoops::EventLoops(unsigned count) {
  if (count == 0) count = usableCores();
  for (unsigned i = 0; i < count; ++i) {
    // One thread per loop: Asio then takes no locks on its own queues.
    loops_.push_back(std::make_unique<boost::asio::io_context>(1));
    guards_.push_back(boost::asio::make_work_guard(*loops_.back()));
  }
}

EventLoops::~EventLoops() { stop(); }

void EventLoops::start(const char* threadName) {
  for (auto& loop : loops_) {
    threads_.emplace_back([context = loop.get(), threadName] {
      platform::setCurrentThreadName(threadName);
      // A client gone in the middle of a file sent with sendfile must not end the process:
      // blocked, the signal stays with this thread and the call fails with EPIPE instead.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      context->run();
    });
  }
}

void EventLoops::stop() {
  guards_.clear();
  for (auto& loop : loops_) loop->stop();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace tavrin::server
