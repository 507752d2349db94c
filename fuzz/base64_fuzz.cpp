// Base64 texts of the file writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "writer/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrin::writer::decodeBase64(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
