/*
 * Converts JSON values by a switch on the stored type, and looks up dictionary keys with a
 * fallback. Text goes through prefix parsers that accept malformed input: they skip white space,
 * read what fits and ignore the rest, so "12px" is the integer 12 and "abc" is 0. Types a reader
 * has no case for, such as null or an array, end in fail, which throws. The fallback therefore
 * covers only an absent key, not an unreadable value.
 */
#include "bridge/value_conversion.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "bridge/util_tool.h"

namespace tavrin::bridge {

namespace {
// Gives text.size() when only white space is left, so callers check the bound before reading.
size_t skipWhiteSpace(std::string_view text, size_t at = 0) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

std::string describe(const Json& value) { return std::string(value.type_name()); }

// Marked noreturn so that the readers' default branches need no return value.
[[noreturn]] void fail(const Json& value, const char* kind) {
  throw ConversionError("cannot read a " + describe(value) + " value as " + kind);
}

// After a sign and leading zeros, one character decides: "007" and "Yes" are true, while "0.5" is
// false because the scan stops at the point.
bool textAsBoolean(std::string_view text) {
  size_t at = skipWhiteSpace(text);
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  while (at < text.size() && text[at] == '0') ++at;
  if (at == text.size()) return false;
  char next = text[at];
  return next == 'Y' || next == 'y' || next == 'T' || next == 't' || (next >= '1' && next <= '9');
}

std::int64_t textAsInteger(std::string_view text) {
  size_t at = skipWhiteSpace(text);
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Accumulate as a negative number so that the smallest 64-bit value fits; saturate beyond.
  std::int64_t result = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    int digit = text[at] - '0';
    // Division truncates toward zero, which makes this the exact limit for result * 10 - digit.
    // With result at -922337203685477580, the digit 8 still fits and gives the lowest value; 9
    // saturates.
    if (result < (lowest + digit) / 10) {
      result = lowest;
      break;
    }
    result = result * 10 - digit;
  }
  if (negative) return result;
  // The lowest value has no positive counterpart and negating it would overflow, so
  // "9223372036854775808" gives 9223372036854775807.
  return result == lowest ? std::numeric_limits<std::int64_t>::max() : -result;
}

// Finds the end of a plain decimal number first, because strtod alone would also accept
// hexadecimal, "inf" and "nan". Here "0x10" and "inf" both give 0.
double textAsReal(std::string_view text) {
  size_t start = skipWhiteSpace(text);
  size_t at = start;
  auto digits = [&] {
    size_t from = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t whole = digits();
  size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    fraction = digits();
  }
  // One digit on either side of the point is enough: ".5" and "5." are read, "." and "-" give 0.
  if (whole + fraction == 0) return 0;
  size_t end = at;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // An exponent counts only with a digit after it, so "2e+" is read as 2.
    if (digits() > 0) end = at;
  }
  return std::strtod(std::string(text.substr(start, end - start)).c_str(), nullptr);
}

std::int64_t realAsInteger(double value) {
  // NaN fails both comparisons below and would otherwise reach the cast.
  if (std::isnan(value)) return 0;
  // The bound is 2^63, one above the largest result. Casting a double outside the range is
  // undefined, so both ends saturate first; the cast then drops the fraction, and -2.7 gives -2.
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}
}  // namespace

bool readBoolean(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0;
    case Json::value_t::string:
      return textAsBoolean(value.get_ref<const std::string&>());
    default:
      fail(value, "a boolean");
  }
}

std::int64_t readInteger(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned:
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return realAsInteger(value.get<double>());
    case Json::value_t::string:
      return textAsInteger(value.get_ref<const std::string&>());
    default:
      fail(value, "an integer");
  }
}

std::uint64_t readUnsigned(const Json& value) {
  // Taken directly, because values above the signed maximum would not survive readInteger. Other
  // types go through it, and a negative result wraps: -1 gives 18446744073709551615.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  return static_cast<std::uint64_t>(readInteger(value));
}

double readReal(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::string:
      return textAsReal(value.get_ref<const std::string&>());
    default:
      fail(value, "a real number");
  }
}

std::string readText(const Json& value) {
  // Numbers and booleans are not turned into text; they fail as null does.
  if (!value.is_string()) fail(value, "a text");
  return value.get<std::string>();
}

bool booleanOr(const Json& dictionary, std::string_view key, bool fallback) {
  // This test passes only when member finds an entry, so the pointer dereferenced next is not
  // null. The three functions below depend on the same order.
  if (!UtilTool::isContainKey(key, &dictionary)) return fallback;
  return readBoolean(*UtilTool::member(dictionary, key));
}

std::int64_t integerOr(const Json& dictionary, std::string_view key, std::int64_t fallback) {
  if (!UtilTool::isContainKey(key, &dictionary)) return fallback;
  return readInteger(*UtilTool::member(dictionary, key));
}

double realOr(const Json& dictionary, std::string_view key, double fallback) {
  if (!UtilTool::isContainKey(key, &dictionary)) return fallback;
  return readReal(*UtilTool::member(dictionary, key));
}

std::string textOr(const Json& dictionary, std::string_view key, std::string fallback) {
  if (!UtilTool::isContainKey(key, &dictionary)) return fallback;
  return readText(*UtilTool::member(dictionary, key));
}

}  // namespace tavrin::bridge
