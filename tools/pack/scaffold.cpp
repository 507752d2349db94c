/*
 * Fills a new or empty folder from an application template, then adds the script interface's files
 * with addApiFiles, whose answer becomes its own; a failure part way leaves what was already
 * copied in place.
 */
#include "tools/pack/scaffold.h"

#include "tools/pack/packer.h"

namespace tavrin::tools {

namespace fs = std::filesystem;

std::optional<std::string> scaffold(const fs::path& folder, const fs::path& templateFolder,
                                    const fs::path& apiFolder) {
  std::error_code error;
  if (fs::exists(folder, error) && !fs::is_empty(folder, error))
    return folder.string() + " exists and is not empty";
  // Checked before anything is created, so that a missing template leaves no empty folder behind.
  if (!fs::is_directory(templateFolder / "public", error))
    return "the application template " + templateFolder.string() + " is missing";
  fs::create_directories(folder, error);
  if (error) return "cannot create " + folder.string() + ": " + error.message();
  fs::copy(templateFolder, folder, fs::copy_options::recursive, error);
  if (error) return "cannot copy the template: " + error.message();
  return addApiFiles(apiFolder, folder / "public");
}

}  // namespace tavrin::tools
