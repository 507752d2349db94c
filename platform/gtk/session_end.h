#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace tavrin::platform::gtk {

// The end of the desktop session as the application's session manager client hears of it
// (GtkApplication's "query-end"). While the application asks its pages whether they may
// close, and for as long as the user chose to stay with one, the end of the session is
// inhibited, so the desktop tells the user why it waits. Main thread.
class SessionEnd {
 public:
  using MayEnd = std::function<void(bool mayEnd)>;
  using Handler = std::function<void(MayEnd mayEnd)>;

  // Registers `application` with the desktop's session service, where one runs, when it
  // starts; call before it runs.
  explicit SessionEnd(GtkApplication* application);
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  void setHandler(Handler handler) { handler_ = std::move(handler); }

  static constexpr const char* kReason = "A page may have changes that are not saved";

 private:
  static void onQueryEnd(GtkApplication*, gpointer);
  void release();

  GtkApplication* application_;
  Handler handler_;
  guint inhibition_ = 0;
  // Late answers of the handler reach this object only while it lives.
  std::shared_ptr<SessionEnd*> self_ = std::make_shared<SessionEnd*>(this);
};

}  // namespace tavrin::platform::gtk
