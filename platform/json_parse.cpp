#include "platform/json_parse.h"

#include <optional>

#include "platform/percent_decoding.h"

namespace tavrin {

namespace {
// The code unit of the \uXXXX escape at `at` (which holds the backslash), if there is one.
std::optional<unsigned> escapedUnit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = hexDigitValue(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool isHighSurrogate(std::optional<unsigned> unit) {
  return unit && *unit >= 0xD800 && *unit <= 0xDBFF;
}
bool isLowSurrogate(std::optional<unsigned> unit) {
  return unit && *unit >= 0xDC00 && *unit <= 0xDFFF;
}

// Script's JSON.stringify writes a lone UTF-16 surrogate as an escape that names no character,
// and the parser refuses the whole text for it. Each such escape becomes \ufffd, as a lone
// surrogate becomes U+FFFD in every other text that crosses the bridge. None when the text
// holds no lone surrogate escape.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
  std::string mended;
  bool changed = false;
  size_t copied = 0;
  for (size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    auto unit = escapedUnit(text, at);
    if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(text, at + 6))) {
      at += 12;
      continue;
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      mended.append(text.substr(copied, at - copied)).append("\\ufffd");
      copied = at + 6;
      changed = true;
    }
    // Any other escape is two characters or more; its second one is never a backslash that
    // starts an escape.
    at += unit ? 6 : 2;
  }
  if (!changed) return std::nullopt;
  mended.append(text.substr(copied));
  return mended;
}

// The library's tree builder, refusing to open a level below the limit.
class DepthLimitedBuilder {
 public:
  using Builder = nlohmann::detail::json_sax_dom_parser<Json>;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  DepthLimitedBuilder(Json& result, int maxDepth, std::string& error)
      : builder_(result, /*allow_exceptions=*/false), maxDepth_(maxDepth), error_(error) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) {
    return builder_.number_float(value, text);
  }
  bool string(string_t& value) { return builder_.string(value); }
  bool binary(binary_t& value) { return builder_.binary(value); }
  bool key(string_t& value) { return builder_.key(value); }
  bool start_object(std::size_t size) { return enter() && builder_.start_object(size); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t size) { return enter() && builder_.start_array(size); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& failure) {
    error_ = failure.what();
    return false;
  }

 private:
  bool enter() {
    if (++depth_ <= maxDepth_) return true;
    error_ = "the JSON text nests deeper than " + std::to_string(maxDepth_) + " levels";
    return false;
  }

  Builder builder_;
  int depth_ = 0;
  int maxDepth_;
  std::string& error_;
};

Json parseStrictly(std::string_view text, std::string* error, int maxDepth) {
  Json result;
  std::string reason;
  DepthLimitedBuilder builder(result, maxDepth, reason);
  bool parsed = Json::sax_parse(text.begin(), text.end(), &builder,
                                nlohmann::detail::input_format_t::json, /*strict=*/true);
  if (parsed && reason.empty()) return result;
  if (error) *error = reason.empty() ? "the text is no JSON" : reason;
  // What was built before a refusal is no deeper than the limit, so it goes away safely.
  return Json(Json::value_t::discarded);
}
}  // namespace

Json parseJson(std::string_view text, std::string* error, int maxDepth) {
  std::string reason;
  Json parsed = parseStrictly(text, &reason, maxDepth);
  // Only a text that failed is looked at again, so the usual case costs nothing more.
  if (!parsed.is_discarded()) return parsed;
  if (auto mended = withLoneSurrogatesReplaced(text))
    return parseStrictly(*mended, error, maxDepth);
  if (error) *error = reason;
  return parsed;
}

}  // namespace tavrin
