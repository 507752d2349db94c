#include "platform/json_parse.h"

namespace tavrin {

namespace {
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
}  // namespace

Json parseJson(std::string_view text, std::string* error, int maxDepth) {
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

}  // namespace tavrin
