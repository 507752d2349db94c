#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/argument.h"
#include "bridge/kept_texts.h"
#include "bridge/page_scripts.h"
#include "platform/web_view.h"

namespace tavrin::bridge {

// A text the page passed that one of its callbacks hands back unchanged. While the page's web
// process keeps the argument it came from, the callback refers to it there and the text does
// not cross again; otherwise (the connection went, or the page is served by another one) the
// callback carries the text as any callback would. The kept argument is let go when the
// callback has run or this goes unused. Main thread.
class EchoText {
 public:
  // `text` views the argument's own text and holds printable ASCII only; `callback` is the
  // callback that will hand it back. None when the argument cannot be kept for it. The copy
  // kept for the case that the connection goes is made aside while the caller goes on: `text`
  // must stay as it is until settle() (or the end of this object), within the call.
  static std::optional<EchoText> keep(const Argument& argument, std::string_view text,
                                      std::string_view callback);
  // A text that does not stand in the argument as it came (the web process decoded it): the
  // slice of the page's whole argument from UTF-16 unit `start`, `length` units long.
  // `fallback` makes the text when the callback has to carry it; it is called at most once,
  // on the main thread, and only then.
  static std::optional<EchoText> keepSlice(const Argument& argument, std::uint64_t start,
                                           std::uint64_t length, std::string_view callback,
                                           std::function<std::string()> fallback);
  // The same text when nothing keeps it: the callback carries it.
  static EchoText unkept(std::string_view text) {
    return EchoText(nullptr, 0, {}, std::string(text));
  }
  ~EchoText();
  EchoText(EchoText&& other) noexcept;
  EchoText& operator=(EchoText&& other) noexcept;
  EchoText(const EchoText&) = delete;

  // The copy is made.
  void settle();

  // Evaluates `before`, the text as a script string, then `after` in the page's main frame:
  // through `scripts` when it has the connection that keeps the text, else as a whole script.
  void evaluate(platform::WebView& view, PageScripts* scripts, std::string_view before,
                std::string_view after);

 private:
  EchoText(std::shared_ptr<KeptTexts> kept, std::uint64_t pageId, KeptSlice slice, std::string text)
      : kept_(std::move(kept)), pageId_(pageId), slice_(slice), text_(std::move(text)) {}

  std::shared_ptr<KeptTexts> kept_;
  std::uint64_t pageId_;
  KeptSlice slice_;
  std::string text_;
  std::future<std::string> copying_;
  std::function<std::string()> fallback_;
};

// A callback that the page engine runs the same as global code and as a function's body: a
// dotted path of plain names that does not start with `arguments`, `return` or `new`.
bool isPlainCallbackPath(std::string_view callback);

// The UTF-16 units of well-formed UTF-8 text.
std::uint64_t utf16Units(std::string_view text);

}  // namespace tavrin::bridge
