#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::tools {

struct ToolOutput {
  int status = -1;     // the exit status; -1 when the program could not run or was killed
  std::string output;  // what it wrote to its standard output
  std::string errors;  // what it wrote to its standard error
};

// Runs a program found on PATH with these arguments, without a shell, in `workingFolder` (the
// current one when empty), and waits for it.
ToolOutput runTool(const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder = {});

// Runs the program and answers the failure's description (its standard error), or nothing.
std::optional<std::string> runToolChecked(const std::vector<std::string>& arguments,
                                          const std::filesystem::path& workingFolder = {});

}  // namespace tavrin::tools
