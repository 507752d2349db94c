#pragma once
// An owned GError, for the out-parameter of GLib calls: `call(..., error.out())`.
#include <glib.h>

#include <string>

namespace tavrin::platform::gtk {

class GlibError {
 public:
  GlibError() = default;
  ~GlibError() { reset(); }
  GlibError(const GlibError&) = delete;
  GlibError& operator=(const GlibError&) = delete;

  // Frees what it held; a GLib call writes a new error here.
  GError** out() {
    reset();
    return &error_;
  }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }
  std::string message() const { return error_ ? error_->message : ""; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }

 private:
  void reset() { g_clear_error(&error_); }
  GError* error_ = nullptr;
};

}  // namespace tavrin::platform::gtk
