#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin::tools {

// Makes a starting application folder: public/ with a page, a script, a style sheet and a
// configuration, the script interface's declarations and promise layer, and an icon. The
// folder must not exist or be empty. Answers the failure's description, or nothing.
std::optional<std::string> scaffold(const std::filesystem::path& folder,
                                    const std::filesystem::path& templateFolder,
                                    const std::filesystem::path& apiFolder);

}  // namespace tavrin::tools
