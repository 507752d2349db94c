#include "platform/gtk/fd_watch.h"

namespace tavrin::platform::gtk {

struct GtkFdWatch::Source {
  GSource base;
  // Null once the watch has gone; GLib keeps the source itself alive while it dispatches.
  GtkFdWatch* owner;
};

GtkFdWatch::GtkFdWatch(int fd, GIOCondition condition, std::function<void()> ready)
    : fd_(fd),
      condition_(static_cast<GIOCondition>(condition | G_IO_HUP | G_IO_ERR)),
      ready_(std::move(ready)) {
  // Without prepare and check, the source is ready when its descriptor polled ready.
  static GSourceFuncs functions = {nullptr, nullptr, &GtkFdWatch::dispatch,
                                   nullptr, nullptr, nullptr};
  source_ = g_source_new(&functions, sizeof(Source));
  reinterpret_cast<Source*>(source_)->owner = this;
  g_source_set_can_recurse(source_, TRUE);
  tag_ = g_source_add_unix_fd(source_, fd_, condition_);
  g_source_attach(source_, nullptr);
}

GtkFdWatch::~GtkFdWatch() {
  reinterpret_cast<Source*>(source_)->owner = nullptr;
  g_source_destroy(source_);
  g_source_unref(source_);
}

gboolean GtkFdWatch::dispatch(GSource* source, GSourceFunc, gpointer) {
  GtkFdWatch* self = reinterpret_cast<Source*>(source)->owner;
  if (!self) return G_SOURCE_REMOVE;
  // Ready again inside a nested loop that the callback runs: it waits for the callback's end.
  if (self->running_) {
    self->pause();
    return G_SOURCE_CONTINUE;
  }
  self->run();
  return G_SOURCE_CONTINUE;
}

void GtkFdWatch::run() {
  GSource* source = source_;
  running_ = true;
  // The callback may destroy this watch, and the copy of the callback with it.
  std::function<void()> ready = ready_;
  ready();
  if (!reinterpret_cast<Source*>(source)->owner) return;
  running_ = false;
  if (!tag_) unpause();
}

void GtkFdWatch::pause() {
  if (!tag_) return;
  g_source_remove_unix_fd(source_, tag_);
  tag_ = nullptr;
}

void GtkFdWatch::unpause() { tag_ = g_source_add_unix_fd(source_, fd_, condition_); }

}  // namespace tavrin::platform::gtk
