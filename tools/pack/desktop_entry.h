#pragma once
#include <string>
#include <vector>

namespace tavrin::tools {

// What an application's desktop entry (<identifier>.desktop) says: the launcher's name and
// icon, the command, and the window class by which the desktop matches windows to it.
struct DesktopEntry {
  std::string name;
  std::string comment;
  std::string exec;  // the program, a path or a name on PATH; quoted as the format requires
  std::string icon;  // an icon name of the theme, or an absolute path
  std::string windowClass;
  // The MIME types the application opens; with any, the command takes the files and links
  // as URLs (%U).
  std::vector<std::string> mimeTypes;
};

std::string desktopEntryText(const DesktopEntry& entry);

}  // namespace tavrin::tools
