/*
 * Sends a piece of a call's argument back to a page callback without the text crossing again,
 * where the page kept that argument. keep() and keepSlice() request an id for the kept argument
 * and note the slice; evaluate() then names the slice, or falls back to a script with the text
 * written out. An EchoText owns its id and lets it go when destroyed or assigned over.
 */
#include "bridge/echo_text.h"

#include <utility>

namespace tavrin::bridge {

namespace {
bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool isNamePart(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
}  // namespace

// Accepts dotted names only: "app.done" passes, while "", "app.", "a..b" and "a[0]" fail. Reserved
// names count only in first place, so "app.return" passes.
bool isPlainCallbackPath(std::string_view callback) {
  size_t at = 0;
  while (true) {
    size_t start = at;
    if (at == callback.size() || !isNameStart(callback[at])) return false;
    while (at < callback.size() && isNamePart(callback[at])) ++at;
    // The names that mean something else in a function's body than in global code.
    std::string_view first = callback.substr(0, at);
    if (start == 0 && (first == "arguments" || first == "return" || first == "new")) return false;
    if (at == callback.size()) return true;
    if (callback[at++] != '.') return false;
  }
}

// Expects valid UTF-8. A letter of one byte, one of two bytes and an emoji of four give 1 + 1 + 2
// = 4 units.
std::uint64_t utf16Units(std::string_view text) {
  std::uint64_t units = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Every sequence counts once at its lead byte; one of four bytes is a surrogate pair.
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

std::optional<EchoText> EchoText::keep(const Argument& argument, std::string_view text,
                                       std::string_view callback) {
  const ArgumentOrigin* origin = argument.origin();
  std::optional<std::string_view> whole = argument.text();
  if (!origin || !origin->kept || !whole || !isPlainCallbackPath(callback)) return std::nullopt;
  // Compares addresses, not contents: text must be a view into the argument itself, as its offset
  // is worked out from the pointers below.
  if (text.data() < whole->data() || text.data() + text.size() > whole->data() + whole->size())
    return std::nullopt;
  // The bound counts bytes, which are never fewer than the units the page holds.
  std::optional<std::uint64_t> id = origin->kept->request(origin->index, whole->size());
  if (!id) return std::nullopt;
  std::string_view before = whole->substr(0, static_cast<size_t>(text.data() - whole->data()));
  // The start is in UTF-16 units but the length is a byte count; the two measures agree only for
  // ASCII text.
  KeptSlice slice{*id, utf16Units(before), text.size()};
  constexpr size_t kCopiedAsideFrom = 1 << 20;
  if (text.size() < kCopiedAsideFrom)
    return EchoText(origin->kept, origin->pageId, slice, std::string(text));
  EchoText echo(origin->kept, origin->pageId, slice, std::string());
  // The thread reads through the view, so the argument's memory must stay valid until settle() has
  // collected the copy. Destroying the future also waits for the thread.
  echo.copying_ = std::async(std::launch::async, [text] { return std::string(text); });
  return echo;
}

// Takes start and length as given, without checking them against the argument. The text itself is
// made by fallback, and only if evaluate() needs it.
std::optional<EchoText> EchoText::keepSlice(const Argument& argument, std::uint64_t start,
                                            std::uint64_t length, std::string_view callback,
                                            std::function<std::string()> fallback) {
  const ArgumentOrigin* origin = argument.origin();
  std::optional<std::string_view> whole = argument.text();
  if (!origin || !origin->kept || !whole || !isPlainCallbackPath(callback)) return std::nullopt;
  std::optional<std::uint64_t> id = origin->kept->request(origin->index, whole->size() + length);
  if (!id) return std::nullopt;
  EchoText echo(origin->kept, origin->pageId, KeptSlice{*id, start, length}, std::string());
  echo.fallback_ = std::move(fallback);
  return echo;
}

void EchoText::settle() {
  // get() leaves the future invalid, so later calls do nothing.
  if (copying_.valid()) text_ = copying_.get();
}

EchoText::EchoText(EchoText&& other) noexcept
    : kept_(std::move(other.kept_)),
      pageId_(other.pageId_),
      slice_(other.slice_),
      text_(std::move(other.text_)),
      copying_(std::move(other.copying_)),
      fallback_(std::move(other.fallback_)) {}

EchoText& EchoText::operator=(EchoText&& other) noexcept {
  if (this == &other) return *this;
  // The old id must go before pageId_ and slice_ are overwritten.
  if (kept_) kept_->letGo(pageId_, slice_.id);
  settle();
  kept_ = std::move(other.kept_);
  pageId_ = other.pageId_;
  slice_ = other.slice_;
  text_ = std::move(other.text_);
  copying_ = std::move(other.copying_);
  fallback_ = std::move(other.fallback_);
  return *this;
}

EchoText::~EchoText() {
  if (kept_) kept_->letGo(pageId_, slice_.id);
}

void EchoText::evaluate(platform::WebView& view, PageScripts* scripts, std::string_view before,
                        std::string_view after) {
  settle();
  // The id is of use only on the page and connection it was requested for; otherwise the text is
  // written out.
  if (scripts && kept_ && scripts->pageId() == pageId_ && kept_->sendsThrough(scripts->sink())) {
    std::string script;
    script.reserve(before.size() + after.size() + 12);
    // With before "f(" and after ")" the page runs f(arguments[0]).
    script.append(before).append("arguments[0]").append(after);
    if (kept_->evaluate(pageId_, script, slice_)) return;
  }
  // Runs at most once; its result stays in text_ for a further call.
  if (fallback_) text_ = std::exchange(fallback_, nullptr)();
  std::string script;
  script.reserve(before.size() + text_.size() + after.size() + 2);
  // The text goes between the quotes unescaped, so it must hold no quote, backslash or line break.
  script.append(before).append("\"").append(text_).append("\"").append(after);
  if (scripts)
    scripts->evaluate(view, script);
  else
    view.evaluateScript(script);
}

}  // namespace tavrin::bridge
