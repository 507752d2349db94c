#pragma once
#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/main_queue.h"

namespace tavrin::platform::gtk {

// Work posted from any thread is kept in one first-in first-out list and drained by an idle
// source of the default main context, which also runs inside modal dialogs' nested loops.
class GtkMainQueue final : public MainQueue {
 public:
  GtkMainQueue();
  ~GtkMainQueue() override;

  void post(std::function<void()> work) override;
  bool isMainThread() const override;
  bool hasPendingWork() override;
  std::unique_ptr<FdWatch> watchReadable(int fd, std::function<void()> ready) override;
  std::unique_ptr<FdWatch> watchWritable(int fd, std::function<void()> ready) override;

 private:
  static gboolean drain(gpointer self);

  std::thread::id mainThread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  guint source_ = 0;
};

}  // namespace tavrin::platform::gtk
