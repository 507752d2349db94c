#include "platform/json_parse.h"

#include <optional>
#include <utility>
#include <vector>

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

// Builds the tree from the library's public event interface, refusing to open a level below
// the limit. A repeated key keeps its first place and takes the later value.
class DepthLimitedBuilder final : public nlohmann::json_sax<Json> {
 public:
  DepthLimitedBuilder(Json& result, int maxDepth, std::string& error)
      : result_(result), maxDepth_(maxDepth), error_(error) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }
  bool key(string_t& value) override {
    member_ = &(*open_.back())[std::move(value)];
    return true;
  }
  bool start_object(std::size_t) override { return enter(Json::object()); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(Json::array()); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& failure) override {
    error_ = failure.what();
    return false;
  }

 private:
  // Puts `value` where the text has reached: the root, the open array's end or the member
  // whose key came last. Answers where it stands.
  Json* place(Json&& value) {
    if (open_.empty()) {
      result_ = std::move(value);
      return &result_;
    }
    if (open_.back()->is_array()) {
      open_.back()->push_back(std::move(value));
      return &open_.back()->back();
    }
    *member_ = std::move(value);
    return member_;
  }
  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }
  bool enter(Json&& container) {
    if (static_cast<int>(open_.size()) >= maxDepth_) {
      error_ = "the JSON text nests deeper than " + std::to_string(maxDepth_) + " levels";
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool leave() {
    open_.pop_back();
    return true;
  }

  Json& result_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  int maxDepth_;
  std::string& error_;
};

Json parseStrictly(std::string_view text, std::string* error, int maxDepth) {
  Json result;
  std::string reason;
  DepthLimitedBuilder builder(result, maxDepth, reason);
  bool parsed = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                                /*strict=*/true);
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
