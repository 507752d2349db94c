/*
 * Provides a main loop, windows and a launch sequence that a test drives step by step without a
 * desktop. Posted work waits in a locked queue until drain() runs it, while runOnce() polls the
 * watched descriptors and drains before and after. Windows keep their state in plain members and
 * call their handlers directly from the methods that change it.
 */
#include "platform/headless/headless_platform.h"

#include <poll.h>

#include <algorithm>

namespace tavrin::platform::headless {

// Held by the queue, by its handle and by a polling round under way, so a watch dropped from
// inside a callback stays alive until that round is over.
struct HeadlessMainQueue::Watch {
  int fd;
  short events;
  std::function<void()> ready;
  bool running = false;
  bool removed = false;
};

class HeadlessMainQueue::WatchHandle final : public FdWatch {
 public:
  WatchHandle(HeadlessMainQueue& queue, std::shared_ptr<Watch> watch)
      : queue_(queue), watch_(std::move(watch)) {}
  ~WatchHandle() override {
    // A round under way has its own list, which the erase below does not reach; the flag makes it
    // skip this watch.
    watch_->removed = true;
    auto& all = queue_.watches_;
    all.erase(std::remove(all.begin(), all.end(), watch_), all.end());
  }

 private:
  HeadlessMainQueue& queue_;
  std::shared_ptr<Watch> watch_;
};

HeadlessMainQueue::HeadlessMainQueue() = default;
HeadlessMainQueue::~HeadlessMainQueue() = default;

std::unique_ptr<FdWatch> HeadlessMainQueue::watchReadable(int fd, std::function<void()> ready) {
  auto watch = std::make_shared<Watch>(Watch{fd, POLLIN, std::move(ready)});
  watches_.push_back(watch);
  return std::make_unique<WatchHandle>(*this, watch);
}

std::unique_ptr<FdWatch> HeadlessMainQueue::watchWritable(int fd, std::function<void()> ready) {
  auto watch = std::make_shared<Watch>(Watch{fd, POLLOUT, std::move(ready)});
  watches_.push_back(watch);
  return std::make_unique<WatchHandle>(*this, watch);
}

void HeadlessMainQueue::runOnce(std::chrono::milliseconds timeout) {
  drain();
  std::vector<std::shared_ptr<Watch>> watched;
  std::vector<pollfd> fds;
  for (const auto& watch : watches_) {
    // A callback may turn the loop again; its own descriptor is left out then, or it would be
    // called from within itself.
    if (watch->running) continue;
    watched.push_back(watch);
    fds.push_back(pollfd{watch->fd, watch->events, 0});
  }
  // Work that arrived since the drain above must not wait for a descriptor, so poll only looks and
  // returns.
  int timeoutMs = pendingCount() ? 0 : static_cast<int>(timeout.count());
  if (::poll(fds.data(), fds.size(), timeoutMs) > 0) {
    for (size_t i = 0; i < fds.size(); ++i) {
      // Any reported event counts, so a hang-up or an error calls the handler too.
      if (!fds[i].revents || watched[i]->removed) continue;
      watched[i]->running = true;
      std::function<void()> ready = watched[i]->ready;
      ready();
      watched[i]->running = false;
    }
  }
  drain();
}

bool HeadlessMainQueue::runUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return done();
    // Work posted from another thread does not wake poll, so the wait is cut up: with 120 ms left
    // it lasts at most 50 ms before `done` is asked again.
    runOnce(std::min(left, std::chrono::milliseconds(50)));
  }
  return true;
}

void HeadlessMainQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
}

size_t HeadlessMainQueue::pendingCount() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

size_t HeadlessMainQueue::drain() {
  size_t ran = 0;
  for (;;) {
    // The work is moved out and run after the lock is released, so it may call post() itself
    // without a deadlock.
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return ran;
      work = std::move(pending_.front());
      pending_.pop_front();
    }
    work();
    ++ran;
  }
}

HeadlessWindow::HeadlessWindow(const WindowOptions& options)
    : menus_(options.menus),
      title_(options.title),
      frame_{0, 0, options.defaultSize.width, options.defaultSize.height} {}

// The minimum is applied last and wins a conflict: with a maximum width of 300 and a minimum of
// 400, a width of 350 becomes 300 and then 400. The new frame is stored before the handlers run,
// so they read it from frame(). A mere move calls only the frame handler.
void HeadlessWindow::setFrame(const Rect& frame) {
  Rect wanted = frame;
  if (maxSize_.width > 0 && wanted.width > maxSize_.width) wanted.width = maxSize_.width;
  if (maxSize_.height > 0 && wanted.height > maxSize_.height) wanted.height = maxSize_.height;
  if (wanted.width < minSize_.width) wanted.width = minSize_.width;
  if (wanted.height < minSize_.height) wanted.height = minSize_.height;
  bool resized = wanted.width != frame_.width || wanted.height != frame_.height;
  bool changed = !(wanted == frame_);
  frame_ = wanted;
  maximized_ = false;
  if (changed && frameChanged_) frameChanged_();
  if (resized && resize_) resize_();
}

void HeadlessWindow::maximize() {
  setFrame(screen);
  // setFrame() clears this flag, so it can only be set afterwards.
  maximized_ = true;
}

void HeadlessWindow::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  // The frame stays as it is, but the title bar height changes between 22 and 0.
  if (resize_) resize_();
}

void HeadlessWindow::close() {
  if (closeRequest_ && !closeRequest_()) return;
  if (willClose_) willClose_();
  visible_ = false;
}

std::unique_ptr<Window> HeadlessPlatform::createWindow(const WindowOptions& options) {
  auto window = std::make_unique<HeadlessWindow>(options);
  window->headlessWebView().openedBy = options.openedBy;
  windows.push_back(window.get());
  return window;
}

int HeadlessPlatform::run(ApplicationHandlers launch) {
  // Stored before the calls, so that a test can later call the handlers that are not part of the
  // launch.
  handlers = std::move(launch);
  if (handlers.willFinishLaunching) handlers.willFinishLaunching();
  if (handlers.didFinishLaunching) handlers.didFinishLaunching();
  return 0;
}

}  // namespace tavrin::platform::headless
