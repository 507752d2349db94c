// Text files read in a page-chosen encoding: the first four bytes are the encoding number.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "writer/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t encoding = 0;
  if (size < sizeof encoding) return 0;
  std::memcpy(&encoding, data, sizeof encoding);
  std::string_view bytes(reinterpret_cast<const char*>(data) + sizeof encoding,
                         size - sizeof encoding);
  tavrin::writer::decodeText(bytes, encoding);
  return 0;
}
