#include "platform/headless/headless_platform.h"

namespace tavrin::platform::headless {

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
  maximized_ = true;
}

void HeadlessWindow::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  if (resize_) resize_();
}

void HeadlessWindow::close() {
  if (willClose_) willClose_();
  visible_ = false;
}

std::unique_ptr<Window> HeadlessPlatform::createWindow(const WindowOptions& options) {
  auto window = std::make_unique<HeadlessWindow>(options);
  windows.push_back(window.get());
  return window;
}

int HeadlessPlatform::run(ApplicationHandlers launch) {
  handlers = std::move(launch);
  if (handlers.willFinishLaunching) handlers.willFinishLaunching();
  if (handlers.didFinishLaunching) handlers.didFinishLaunching();
  return 0;
}

}  // namespace tavrin::platform::headless
