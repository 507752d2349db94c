#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

// Writes `bytes` to a new file beside `path`, flushes it to the disk and renames it over
// `path`, so a reader or a crash sees either the old content or the new, never a mix.
// A file that was at `path` lends the new one its permission bits; otherwise the new file is
// created with `newFileMode` less the umask, as open() would. Answers the description of the
// failure, or nothing on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t newFileMode = 0666);

}  // namespace tavrin::platform
