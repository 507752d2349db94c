#pragma once
#include <filesystem>
#include <string>

namespace tavrin::platform {

// The desktop's handlers: URLs go to the default handler of their scheme, files to the default
// application of their type, and applications are started by name, id or path. Main thread.
// Each answers whether the desktop accepted the request; it does not wait for the handler.
class Workspace {
 public:
  virtual ~Workspace() = default;

  // `uri` is an absolute URI, already escaped ("mailto:a@b.c?Subject=Hi%20there").
  virtual bool openUri(const std::string& uri) = 0;
  virtual bool openFile(const std::filesystem::path& path) = 0;
  // A desktop application's id ("org.gnome.TextEditor"), its name as the launcher shows it
  // ("Text Editor"), or a path to an executable or to a .desktop file.
  virtual bool launchApplication(const std::string& nameOrPath) = 0;
};

}  // namespace tavrin::platform
