/*
 * Grants a page the loading of one item under its resolved and its handed path, through the
 * context's scripts if present and otherwise on the view itself; without a live view it does
 * nothing.
 */
#include "desktop/page_grant.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "window/file_description.h"

namespace tavrin::desktop {

void grantItemToPage(const bridge::BridgeObjectContext& context, const std::string& path) {
  auto view = context.webView.lock();
  if (!view) return;
  std::vector<std::string> paths;
  std::error_code error;
  // The error code keeps a failed resolution from throwing; the handed path is then granted alone.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (!error) paths.push_back(resolved.string());
  std::string handed = window::namePartsOf(path).filePath;
  if (std::ranges::find(paths, handed) == paths.end()) paths.push_back(handed);
  for (const std::string& each : paths) {
    if (context.scripts)
      context.scripts->grantFileLoad(*view, each);
    else
      view->grantFileLoads({each});
  }
}

}  // namespace tavrin::desktop
