#pragma once
#include <functional>
#include <memory>

namespace tavrin::platform {

// A file descriptor watched by the main loop; the watch ends when this object goes away.
class FdWatch {
 public:
  virtual ~FdWatch() = default;
};

// The main thread's event loop.
class MainQueue {
 public:
  virtual ~MainQueue() = default;

  // Any thread. Runs `work` on the main thread at a later turn of the loop, also while a modal
  // dialog or a menu runs its own loop. Work posted from one thread runs in posting order.
  virtual void post(std::function<void()> work) = 0;

  // Any thread. True on the thread that runs the loop.
  virtual bool isMainThread() const = 0;

  // Any thread. False while posted work waits to run; then what is done at once cannot
  // overtake anything posted before it. A queue that cannot tell answers true.
  virtual bool hasPendingWork() { return true; }

  // Main thread. Calls `ready` on the main thread whenever `fd` can be read (or has hung up),
  // or written, also inside modal dialogs' nested loops, but never while `ready` of the same
  // watch is still running. The caller keeps the descriptor open while the watch lives.
  virtual std::unique_ptr<FdWatch> watchReadable(int fd, std::function<void()> ready) = 0;
  virtual std::unique_ptr<FdWatch> watchWritable(int fd, std::function<void()> ready) = 0;
};

}  // namespace tavrin::platform
