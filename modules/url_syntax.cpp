/*
 * Tests a text against the URL character set in one pass, without taking it apart: schemeLength
 * finds where the scheme ends, and isUrlText scans from there.
 */
#include "modules/url_syntax.h"

namespace tavrin::modules {

namespace {
// Plain ASCII ranges do not depend on the locale and accept any char value, including negative
// ones.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUrlCharacter(char c) {
  static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
  return isAlpha(c) || isDigit(c) || allowed.find(c) != std::string_view::npos;
}

// The length of "scheme:", or 0 when the text does not start with one.
size_t schemeLength(std::string_view text) {
  if (text.empty() || !isAlpha(text[0])) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return i + 1;
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}
}  // namespace

bool isUrlText(std::string_view text) {
  // For "mailto:" the scan starts at 7, the end of the text, so a scheme with nothing after it is
  // accepted.
  size_t start = schemeLength(text);
  if (start == 0) return false;
  bool fragment = false;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // In "a:%4" the percent sign is at 2 and the size is 4, so 2 + 2 >= 4 fails the text before
      // a read past its end.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (c == '#') {
      if (fragment) return false;
      fragment = true;
    } else if (!isUrlCharacter(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace tavrin::modules
