/*
 * Scans the machine information file for a display name, trimming and unquoting each matching
 * line, and falls back to gethostname when the result is empty.
 */
#include "server/computer_name.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

namespace tavrin::server {

namespace {
constexpr std::string_view kPrettyHostnameKey = "PRETTY_HOSTNAME=";

// Undoes the shell quoting that the machine information file allows: "..." with backslash
// escapes, '...' taken literally, or a bare word.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return std::string(value.substr(1, value.size() - 2));
  bool doubleQuoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (doubleQuoted) value = value.substr(1, value.size() - 2);
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // The backslash is dropped and the next character kept as it is, so a\"b gives a"b; a
    // backslash at the very end stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

std::string hostName() {
  // Zeroed, with the last byte withheld from the call, so a name that is cut short is still
  // terminated.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}
}  // namespace

std::string prettyHostnameFrom(const std::filesystem::path& machineInfo) {
  std::ifstream file(machineInfo);
  std::string line;
  std::string pretty;
  while (std::getline(file, line)) {
    std::string_view view(line);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t' || view.back() == '\r'))
      view.remove_suffix(1);
    // The scan goes on after a match, so the last assignment wins, even an empty one.
    if (view.starts_with(kPrettyHostnameKey))
      pretty = unquote(view.substr(kPrettyHostnameKey.size()));
  }
  return pretty;
}

std::string computerName() {
  std::string pretty = prettyHostnameFrom("/etc/machine-info");
  return pretty.empty() ? hostName() : pretty;
}

}  // namespace tavrin::server
