// The path texts that file operations and capture normalise before acting on them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "files/path_argument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    tavrin::files::normalizePathArgument(text);
  } catch (const std::filesystem::filesystem_error&) {
    // The working directory could not be read.
  } catch (const std::invalid_argument&) {
    // A text holding a NUL is refused; the file operations answer it as a failure.
  }
  return 0;
}
