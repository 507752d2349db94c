#pragma once
// Owning references to GObjects. `adopt` takes over a reference the caller already owns (a
// constructor's result); `retain` adds one (for floating objects it sinks the floating one).
#include <glib-object.h>

#include <string>
#include <utility>

namespace tavrin::platform::gtk {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }
  ~GObjectPtr() { reset(); }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// A GLib-allocated text, freed with g_free.
class GText {
 public:
  explicit GText(gchar* text = nullptr) : text_(text) {}
  ~GText() { g_free(text_); }
  GText(const GText&) = delete;
  GText& operator=(const GText&) = delete;
  const gchar* get() const { return text_; }
  std::string str() const { return text_ ? text_ : ""; }

 private:
  gchar* text_;
};

}  // namespace tavrin::platform::gtk
