#include "platform/gtk/main_queue.h"

#include "platform/gtk/fd_watch.h"

namespace tavrin::platform::gtk {

GtkMainQueue::GtkMainQueue() : mainThread_(std::this_thread::get_id()) {}

GtkMainQueue::~GtkMainQueue() {
  std::lock_guard lock(mutex_);
  if (source_) g_source_remove(source_);
  source_ = 0;
}

void GtkMainQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
  if (source_) return;
  // The source may recurse, so work posted while a modal dialog runs its nested loop is still
  // drained there, and it takes one item at a time, so nesting keeps the posting order.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, &GtkMainQueue::drain, this, nullptr);
  source_ = g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool GtkMainQueue::hasPendingWork() {
  std::lock_guard lock(mutex_);
  return !pending_.empty();
}

bool GtkMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

std::unique_ptr<FdWatch> GtkMainQueue::watchReadable(int fd, std::function<void()> ready) {
  return std::make_unique<GtkFdWatch>(fd, G_IO_IN, std::move(ready));
}

std::unique_ptr<FdWatch> GtkMainQueue::watchWritable(int fd, std::function<void()> ready) {
  return std::make_unique<GtkFdWatch>(fd, G_IO_OUT, std::move(ready));
}

gboolean GtkMainQueue::drain(gpointer data) {
  auto* self = static_cast<GtkMainQueue*>(data);
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(self->mutex_);
      if (self->pending_.empty()) {
        self->source_ = 0;
        return G_SOURCE_REMOVE;
      }
      work = std::move(self->pending_.front());
      self->pending_.pop_front();
    }
    work();
  }
}

}  // namespace tavrin::platform::gtk
