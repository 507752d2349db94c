#include "tools/pack/desktop_entry.h"

namespace tavrin::tools {

namespace {
// A value on one line: line breaks and tabs become spaces, backslashes are escaped.
std::string value(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t')
      out += ' ';
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

// An Exec program: quoted when it holds a character the format reserves, with the characters
// that stay special inside quotes escaped; a percent sign is doubled so it is no field code.
std::string execProgram(const std::string& program) {
  bool plain = program.find_first_of(" \t\"'\\><~|&;$*?#()`%=") == std::string::npos;
  if (plain) return program;
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Inside a value, every backslash is itself escaped once more.
  std::string escaped;
  for (char c : quoted) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}
}  // namespace

std::string desktopEntryText(const DesktopEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
  text += "Name=" + value(entry.name) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + value(entry.comment) + "\n";
  text += "Exec=" + execProgram(entry.exec) + (entry.mimeTypes.empty() ? "" : " %U") + "\n";
  if (!entry.icon.empty()) text += "Icon=" + value(entry.icon) + "\n";
  text += "Terminal=false\nCategories=Utility;\n";
  text += "StartupWMClass=" + value(entry.windowClass) + "\n";
  if (!entry.mimeTypes.empty()) {
    text += "MimeType=";
    for (const std::string& type : entry.mimeTypes) text += value(type) + ";";
    text += "\n";
  }
  return text;
}

}  // namespace tavrin::tools
