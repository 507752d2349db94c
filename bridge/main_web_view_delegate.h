#pragma once
#include <string>
#include <vector>

#include "platform/web_view.h"

namespace tavrin::bridge {

// Receives the files dropped on a window's web view: the window object of that web view takes
// this role. Declared here, below both the window object and the application shell, so that
// the shell's web view can hand drops to the window object without either knowing the other.
class MainWebViewDelegate {
 public:
  virtual ~MainWebViewDelegate() = default;

  // dragDropViewFileList:withView: — the dropped paths (or the one URL text of a dropped link)
  // and the web view they were dropped on. Answers whether anything was taken, which the drag
  // source is told. Main thread.
  virtual bool dragDropViewFileList(const std::vector<std::string>& items,
                                    platform::WebView& view) = 0;
};

}  // namespace tavrin::bridge
