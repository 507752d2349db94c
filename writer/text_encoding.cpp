#include "writer/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

namespace tavrin::writer {

namespace {
struct EncodingName {
  std::uint64_t number;
  std::string_view charset;
};

// The common encodings: the platform's own constants, and the ones it numbers as 0x80000000
// plus a character-set code (the Chinese, Korean and Cyrillic sets pages meet most).
constexpr EncodingName kEncodings[] = {
    {1, "ASCII"},
    {3, "EUC-JP"},
    {4, "UTF-8"},
    {5, "ISO-8859-1"},
    {8, "CP932"},  // the platform's Shift JIS is the DOS Japanese code page
    {9, "ISO-8859-2"},
    {10, "UTF-16"},
    {11, "CP1251"},
    {12, "CP1252"},
    {13, "CP1253"},
    {14, "CP1254"},
    {15, "CP1250"},
    {21, "ISO-2022-JP"},
    {30, "MACINTOSH"},
    {0x90000100, "UTF-16BE"},
    {0x94000100, "UTF-16LE"},
    {0x8c000100, "UTF-32"},
    {0x98000100, "UTF-32BE"},
    {0x9c000100, "UTF-32LE"},
    {0x80000421, "GBK"},
    {0x80000632, "GB18030"},
    {0x80000940, "EUC-KR"},
    {0x80000a02, "KOI8-R"},
    {0x80000a03, "BIG5"},
};

class Converter {
 public:
  explicit Converter(std::string_view from)
      : handle_(::iconv_open("UTF-8", std::string(from).c_str())) {}
  ~Converter() {
    if (valid()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `bytes`; none at an invalid or incomplete sequence.
  std::optional<std::string> convert(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    while (true) {
      char* next = out.data() + used;
      size_t outLeft = out.size() - used;
      size_t result = ::iconv(handle_, inLeft ? &in : nullptr, &inLeft, &next, &outLeft);
      used = out.size() - outLeft;
      if (result != static_cast<size_t>(-1) && inLeft == 0) break;
      if (result == static_cast<size_t>(-1) && errno != E2BIG) return std::nullopt;
      out.resize(out.size() * 2);
    }
    // Ends the shift state of stateful encodings.
    char* next = out.data() + used;
    size_t outLeft = out.size() - used;
    if (::iconv(handle_, nullptr, nullptr, &next, &outLeft) == static_cast<size_t>(-1))
      return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t handle_;
};
}  // namespace

namespace {
// UTF-16 and UTF-32 follow their byte order mark; without one they are big-endian, as the
// Unicode standard has it (the converter would take the machine's order instead).
std::string_view withByteOrder(std::string_view charset, std::string_view bytes) {
  using namespace std::string_view_literals;
  if (charset == "UTF-16" && !bytes.starts_with("\xfe\xff"sv) && !bytes.starts_with("\xff\xfe"sv))
    return "UTF-16BE";
  if (charset == "UTF-32" && !bytes.starts_with("\0\0\xfe\xff"sv) &&
      !bytes.starts_with("\xff\xfe\0\0"sv))
    return "UTF-32BE";
  return charset;
}
}  // namespace

std::optional<std::string_view> charsetOfStringEncoding(std::uint64_t encoding) {
  for (const EncodingName& entry : kEncodings)
    if (entry.number == encoding) return entry.charset;
  return std::nullopt;
}

std::optional<std::string> decodeText(std::string_view bytes, std::uint64_t encoding) {
  std::optional<std::string_view> charset = charsetOfStringEncoding(encoding);
  if (!charset) return std::nullopt;
  Converter converter(withByteOrder(*charset, bytes));
  if (!converter.valid()) return std::nullopt;
  return converter.convert(bytes);
}

}  // namespace tavrin::writer
