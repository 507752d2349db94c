#pragma once
#include <glib.h>

#include <functional>

#include "platform/main_queue.h"

namespace tavrin::platform::gtk {

// A GLib unix-fd source on the default main context. It does not recurse, so a callback that
// runs a nested loop is not entered again for the same descriptor.
class GtkFdWatch final : public FdWatch {
 public:
  GtkFdWatch(int fd, GIOCondition condition, std::function<void()> ready);
  ~GtkFdWatch() override;
  GtkFdWatch(const GtkFdWatch&) = delete;
  GtkFdWatch& operator=(const GtkFdWatch&) = delete;

 private:
  static gboolean dispatch(gint fd, GIOCondition condition, gpointer self);

  std::function<void()> ready_;
  GSource* source_ = nullptr;
};

}  // namespace tavrin::platform::gtk
