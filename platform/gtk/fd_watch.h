#pragma once
#include <glib.h>

#include <functional>

#include "platform/main_queue.h"

namespace tavrin::platform::gtk {

// A GLib source on the default main context that watches one descriptor. GLib takes a source
// that does not recurse out of the poll around each of its dispatches, which costs two wake-ups
// of the loop every time; this one may recurse instead, and only a nested loop that finds the
// descriptor ready while the callback runs takes it out of the poll until the callback has
// returned. So a callback that runs a nested loop is still not entered again for the same
// descriptor.
class GtkFdWatch final : public FdWatch {
 public:
  GtkFdWatch(int fd, GIOCondition condition, std::function<void()> ready);
  ~GtkFdWatch() override;
  GtkFdWatch(const GtkFdWatch&) = delete;
  GtkFdWatch& operator=(const GtkFdWatch&) = delete;

 private:
  struct Source;
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer);
  void run();
  void pause();
  void unpause();

  int fd_;
  GIOCondition condition_;
  std::function<void()> ready_;
  GSource* source_ = nullptr;
  gpointer tag_ = nullptr;
  bool running_ = false;
};

}  // namespace tavrin::platform::gtk
