#include "platform/gtk/fd_watch.h"

#include <glib-unix.h>

namespace tavrin::platform::gtk {

GtkFdWatch::GtkFdWatch(int fd, GIOCondition condition, std::function<void()> ready)
    : ready_(std::move(ready)) {
  source_ = g_unix_fd_source_new(fd, static_cast<GIOCondition>(condition | G_IO_HUP | G_IO_ERR));
  GUnixFDSourceFunc callback = &GtkFdWatch::dispatch;
  g_source_set_callback(source_, G_SOURCE_FUNC(reinterpret_cast<void (*)()>(callback)), this,
                        nullptr);
  g_source_attach(source_, nullptr);
}

GtkFdWatch::~GtkFdWatch() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

gboolean GtkFdWatch::dispatch(gint, GIOCondition, gpointer data) {
  // The callback may destroy this watch; the source stays valid until the destructor's unref,
  // and returning CONTINUE on a destroyed source is harmless.
  auto* self = static_cast<GtkFdWatch*>(data);
  std::function<void()> ready = self->ready_;
  ready();
  return G_SOURCE_CONTINUE;
}

}  // namespace tavrin::platform::gtk
