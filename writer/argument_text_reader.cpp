#include "writer/argument_text_reader.h"

#include <cstdint>

#include "bridge/value_conversion.h"
#include "platform/json_parse.h"
#include "writer/plain_text.h"

namespace tavrin::writer {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

const char* skipSpace(const char* at, const char* end) {
  while (at < end && isSpace(*at)) ++at;
  return at;
}

const char* skipDigits(const char* at, const char* end) {
  while (at < end && isDigit(*at)) ++at;
  return at;
}

// Past the fraction and exponent of a JSON number, or null when they are malformed.
const char* skipFractionAndExponent(const char* at, const char* end) {
  if (at < end && *at == '.') {
    if (++at == end || !isDigit(*at)) return nullptr;
    at = skipDigits(at, end);
  }
  if (at < end && (*at == 'e' || *at == 'E')) {
    if (++at < end && (*at == '+' || *at == '-')) ++at;
    if (at == end || !isDigit(*at)) return nullptr;
    at = skipDigits(at, end);
  }
  return at;
}

// Reads the JSON number at `at` as one byte, the low 8 bits of its integer value, and moves
// past it. Integers of up to 18 digits are read here; the rare others go through the JSON
// reader and the value conversion table, as any other number would.
bool readNumberByte(const char*& at, const char* end, std::uint8_t& byte) {
  const char* start = at;
  const char* p = at;
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end || !isDigit(*p)) return false;
  const char* digits = p;
  std::uint64_t value = 0;
  if (*p == '0') {
    ++p;
  } else {
    for (; p < end && isDigit(*p); ++p) value = value * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  bool integer = p == end || (*p != '.' && *p != 'e' && *p != 'E');
  if (integer && p - digits <= 18) {
    byte = static_cast<std::uint8_t>(negative ? 0 - value : value);
    at = p;
    return true;
  }
  p = skipFractionAndExponent(p, end);
  if (!p) return false;
  Json number = Json::parse(start, p, nullptr, /*allow_exceptions=*/false);
  if (!number.is_number()) return false;
  byte = static_cast<std::uint8_t>(bridge::readInteger(number));
  at = p;
  return true;
}

// The usual element: one to three digits straight before "," or "]". Stores its byte and
// moves onto the separator; anything else (a sign, a fraction, white space, more digits, a
// leading zero) is left to the general reader.
bool readShortInteger(const char*& at, const char* end, char*& out) {
  if (end - at < 4) return false;
  const char* p = at;
  unsigned value = static_cast<unsigned char>(*p - '0');
  if (value > 9) return false;
  ++p;
  if (value != 0) {
    for (int more = 0; more < 2 && isDigit(*p); ++more, ++p)
      value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  if (*p != ',' && *p != ']') return false;
  *out++ = static_cast<char>(value);
  at = p;
  return true;
}

// Past the closing quote of the string that starts at `at`, or null when it has none.
const char* skipString(const char* at, const char* end) {
  for (++at; at < end; ++at) {
    if (*at == '"') return at + 1;
    if (*at == '\\' && ++at == end) return nullptr;
  }
  return nullptr;
}

}  // namespace

void ArgumentTextReader::skipSpace() {
  at_ = static_cast<size_t>(writer::skipSpace(text_.data() + at_, text_.data() + text_.size()) -
                            text_.data());
}

bool ArgumentTextReader::begin() {
  skipSpace();
  if (at_ == text_.size() || text_[at_] != '{') return fail();
  ++at_;
  return true;
}

std::optional<std::string> ArgumentTextReader::nextKey() {
  if (failed_) return std::nullopt;
  skipSpace();
  if (at_ < text_.size() && text_[at_] == '}') {
    ++at_;
    return std::nullopt;
  }
  if (!first_) {
    if (at_ == text_.size() || text_[at_] != ',') return noKey();
    ++at_;
    skipSpace();
  }
  first_ = false;
  std::optional<std::string_view> plain = plainString();
  std::string key;
  if (plain) {
    key = *plain;
  } else {
    Json parsed = value();
    if (!parsed.is_string()) return noKey();
    key = parsed.get<std::string>();
  }
  skipSpace();
  if (at_ == text_.size() || text_[at_] != ':') return noKey();
  ++at_;
  skipSpace();
  return key;
}

bool ArgumentTextReader::atEnd() {
  if (failed_) return false;
  skipSpace();
  return at_ == text_.size();
}

std::string_view ArgumentTextReader::valueExtent() {
  const char* start = text_.data() + at_;
  const char* end = text_.data() + text_.size();
  const char* p = start;
  if (p == end) return {};
  if (*p == '"') {
    p = skipString(p, end);
    return p ? std::string_view(start, static_cast<size_t>(p - start)) : std::string_view();
  }
  if (*p == '{' || *p == '[') {
    int depth = 0;
    while (p < end) {
      char c = *p;
      if (c == '"') {
        p = skipString(p, end);
        if (!p) return {};
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0)
        return std::string_view(start, static_cast<size_t>(p + 1 - start));
      ++p;
    }
    return {};
  }
  while (p < end && *p != ',' && *p != '}' && *p != ']' && !isSpace(*p)) ++p;
  return std::string_view(start, static_cast<size_t>(p - start));
}

Json ArgumentTextReader::value() {
  std::string_view extent = valueExtent();
  Json parsed = extent.empty() ? Json(Json::value_t::discarded) : parseJson(extent);
  if (parsed.is_discarded()) {
    fail();
    return Json();
  }
  at_ += extent.size();
  return parsed;
}

std::optional<std::string> ArgumentTextReader::byteArray() {
  const char* p = text_.data() + at_;
  const char* end = text_.data() + text_.size();
  if (p == end || *p != '[') return std::nullopt;
  p = writer::skipSpace(p + 1, end);
  // Every element takes two characters at least, its own and a separator.
  std::string bytes(static_cast<size_t>(end - p) / 2 + 1, '\0');
  char* out = bytes.data();
  if (p < end && *p == ']') {
    bytes.clear();
    at_ = static_cast<size_t>(p + 1 - text_.data());
    return bytes;
  }
  while (true) {
    if (readShortInteger(p, end, out)) {
      if (*p++ == ']') break;
      if (p < end && isSpace(*p)) p = writer::skipSpace(p, end);
      continue;
    }
    std::uint8_t byte;
    if (!readNumberByte(p, end, byte)) return std::nullopt;
    *out++ = static_cast<char>(byte);
    p = writer::skipSpace(p, end);
    if (p == end) return std::nullopt;
    if (*p == ']') {
      ++p;
      break;
    }
    if (*p != ',') return std::nullopt;
    p = writer::skipSpace(p + 1, end);
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  at_ = static_cast<size_t>(p - text_.data());
  return bytes;
}

std::optional<std::string_view> ArgumentTextReader::plainString() {
  if (at_ == text_.size() || text_[at_] != '"') return std::nullopt;
  size_t close = text_.find('"', at_ + 1);
  if (close == std::string_view::npos) return std::nullopt;
  // An escaped quote before the closing one shows as a backslash, which is not plain.
  std::string_view content = text_.substr(at_ + 1, close - at_ - 1);
  if (!isPlainText(content)) return std::nullopt;
  at_ = close + 1;
  return content;
}

}  // namespace tavrin::writer
