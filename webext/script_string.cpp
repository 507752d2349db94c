#include "webext/script_string.h"

#include <cstdint>
#include <memory>
#include <string>

#include "channel/utf16_text.h"

namespace tavrin::webext {

namespace {
// The engine's own conversion keeps an ASCII text in one byte per character, but reads a
// terminated text; small ones are terminated on the stack.
ScriptString fromAscii(std::string_view text) {
  char small[1024];
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
    return ScriptString(JSStringCreateWithUTF8CString(small));
  }
  std::string copy(text);
  return ScriptString(JSStringCreateWithUTF8CString(copy.c_str()));
}
}  // namespace

ScriptString stringFromUtf8(std::string_view text) {
  if (bridge::isAsciiWithoutNul(text)) return fromAscii(text);
  // Anything else crosses as UTF-16 with its length.
  constexpr size_t kSmall = 512;
  std::uint16_t small[kSmall];
  std::unique_ptr<std::uint16_t[]> large;
  std::uint16_t* units = small;
  if (text.size() > kSmall) {
    large.reset(new std::uint16_t[text.size()]);
    units = large.get();
  }
  size_t length = bridge::utf16FromUtf8(text, units);
  static_assert(sizeof(JSChar) == sizeof(std::uint16_t));
  return ScriptString(JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units), length));
}

}  // namespace tavrin::webext
