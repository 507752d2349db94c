#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin::tools {

// Whether the file is an ELF object (a program or a shared library).
bool isElfFile(const std::filesystem::path& file);

// Strips every ELF file below `folder`, keeping its debug information apart in `debugFolder`,
// in the layout debuggers search (.build-id/ab/cdef….debug, as Debian's debug packages do), and
// linking each stripped file to its debug file. Answers the failure's description, or nothing.
std::optional<std::string> stripBinaries(const std::filesystem::path& folder,
                                         const std::filesystem::path& debugFolder);

}  // namespace tavrin::tools
