/*
 * Holds one value passed to a bridge call as nothing, text, a number or an opaque value. The
 * factories set the kind together with the field that belongs to it, and the kind then decides
 * what can be read. The typed getters answer only for their own kind, while toNumber converts
 * between kinds.
 */
#include "bridge/argument.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tavrin::bridge {

Argument Argument::text(std::string_view text, const ArgumentOrigin* origin) {
  Argument argument;
  argument.kind_ = Kind::Text;
  argument.text_ = text;
  argument.origin_ = origin;
  return argument;
}

Argument Argument::number(double number) {
  Argument argument;
  argument.kind_ = Kind::Number;
  argument.number_ = number;
  return argument;
}

// The object may be null: that stands for a script value with no native object behind it, and
// describe() tells the two apart.
Argument Argument::opaque(std::shared_ptr<BridgeObject> object) {
  Argument argument;
  argument.kind_ = Kind::Opaque;
  argument.object_ = std::move(object);
  return argument;
}

std::optional<std::string_view> Argument::text() const {
  if (kind_ != Kind::Text) return std::nullopt;
  return text_;
}

// Does not convert: the text "5" gives nullopt here but 5 from toNumber().
std::optional<double> Argument::number() const {
  if (kind_ != Kind::Number) return std::nullopt;
  return number_;
}

namespace {
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Blank text is 0 and text with anything left over is NaN: " 42 " gives 42, "12px" gives NaN.
double textToNumber(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return 0;
  // strtod needs a terminating NUL, which a string_view does not promise.
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  // "Infinity" contains an n, so it too fails the letter test below and is then matched by exact
  // spelling, while "inf" ends as NaN.
  bool whole = end == copy.c_str() + copy.size();
  // strtod also reads "nan", "inf" and hexadecimal fractions, which the script does not.
  if (!whole || copy.find_first_of("nNiIpP") != std::string::npos)
    return copy == "Infinity" || copy == "+Infinity" ? std::numeric_limits<double>::infinity()
           : copy == "-Infinity"                     ? -std::numeric_limits<double>::infinity()
                                                     : std::numeric_limits<double>::quiet_NaN();
  return value;
}
}  // namespace

double Argument::toNumber() const {
  switch (kind_) {
    case Kind::None:
      return 0;
    case Kind::Number:
      return number_;
    case Kind::Text:
      return textToNumber(text_);
    // Leaves the switch for the NaN below.
    case Kind::Opaque:
      break;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

std::string Argument::describe() const {
  switch (kind_) {
    case Kind::None:
      return "none";
    case Kind::Text:
      return "text";
    case Kind::Number:
      return "number";
    case Kind::Opaque:
      break;
  }
  return object_ ? "a native object" : "a script value that is not text";
}

}  // namespace tavrin::bridge
