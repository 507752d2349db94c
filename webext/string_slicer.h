#pragma once
#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace tavrin::webext {

// Slices page strings with a global object of this process's own, in the pages' engine: no
// page's script can replace what it calls, and a slice of a long string shares the string's
// characters instead of copying them. Web process main thread.
class StringSlicer {
 public:
  // Made with the engine of `pageContext`.
  explicit StringSlicer(JSContextRef pageContext);
  ~StringSlicer();
  StringSlicer(const StringSlicer&) = delete;
  StringSlicer& operator=(const StringSlicer&) = delete;

  bool ready() const { return slice_ != nullptr; }
  // text.slice(start, end), or null.
  JSValueRef slice(JSValueRef text, size_t start, size_t end) const;
  // The same, one unit shorter where it would end between the two halves of a surrogate pair
  // (where the unit before `end` is a leading surrogate).
  JSValueRef sliceWhole(JSValueRef text, size_t start, size_t end) const;

 private:
  JSValueRef call(JSObjectRef function, JSValueRef text, size_t start, size_t end) const;

  JSGlobalContextRef context_ = nullptr;
  JSObjectRef slice_ = nullptr;
  JSObjectRef sliceWhole_ = nullptr;
};

}  // namespace tavrin::webext
