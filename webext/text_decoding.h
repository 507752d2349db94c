#pragma once
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <string_view>

namespace tavrin::webext {

// Turns long protocol texts into page strings with the engine's own UTF-8 decoder, run in a
// script world of this extension's own: no page's script can reach or replace what it calls.
// The bytes are copied once into a typed array the engine owns (the engine takes no memory of
// ours), and an ASCII or Latin-1 text becomes a one-byte string, where the engine's conversion
// of a C string takes several times as long and the UTF-16 way doubles the memory. The array
// is kept while long texts follow each other: its pages are then already in memory. Web
// process main thread.
class TextDecoding {
 public:
  explicit TextDecoding(WebKitWebExtension* extension);
  ~TextDecoding();
  TextDecoding(const TextDecoding&) = delete;
  TextDecoding& operator=(const TextDecoding&) = delete;

  // The page string of `text` for a call of page `pageId`, as stringFromUtf8 makes it; null
  // when the page or its decoder is not at hand.
  JSValueRef decode(std::uint64_t pageId, std::string_view text);
  // A short text was answered: the array of long ones is let go of.
  void spare() {
    if (room_) dropRoom();
  }

 private:
  // The decoding function in the own world of the page's main frame, made when that world's
  // global is new.
  bool prepare(std::uint64_t pageId);
  void forget();
  // The engine's array of at least `size` bytes, kept for the next text; null when the engine
  // cannot make one.
  char* roomFor(size_t size);
  void dropRoom();

  WebKitWebExtension* extension_;
  WebKitScriptWorld* world_;
  JSGlobalContextRef context_ = nullptr;
  JSObjectRef decode_ = nullptr;
  JSObjectRef room_ = nullptr;
  size_t roomSize_ = 0;
};

}  // namespace tavrin::webext
