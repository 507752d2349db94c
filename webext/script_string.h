#pragma once
#include <JavaScriptCore/JavaScript.h>

#include <string_view>

namespace tavrin::webext {

// Owns one JSStringRef.
class ScriptString {
 public:
  explicit ScriptString(JSStringRef string) : string_(string) {}
  explicit ScriptString(const char* text) : string_(JSStringCreateWithUTF8CString(text)) {}
  ~ScriptString() {
    if (string_) JSStringRelease(string_);
  }
  ScriptString(ScriptString&& other) noexcept : string_(other.string_) { other.string_ = nullptr; }
  ScriptString(const ScriptString&) = delete;
  ScriptString& operator=(const ScriptString&) = delete;
  JSStringRef get() const { return string_; }

 private:
  JSStringRef string_;
};

// The script string of a protocol text, every byte of it: a NUL stays in the text and bytes
// that are not UTF-8 become U+FFFD.
ScriptString stringFromUtf8(std::string_view text);

}  // namespace tavrin::webext
