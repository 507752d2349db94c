#include "window/page_grants.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "bridge/page_scripts.h"
#include "platform/web_view.h"
#include "window/file_description.h"

namespace tavrin::window {

void grantToPage(const bridge::BridgeObjectContext& context, const std::string& path) {
  auto view = context.webView.lock();
  if (!view) return;
  // The path the record names the item by is the URL the page will load; it differs from the
  // resolved one where the chosen path runs through a link, such as a linked home folder. A
  // save panel's item may not exist yet: its folder is resolved.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  std::vector<std::string> paths;
  if (!error) paths.push_back(resolved.string());
  std::string handed = namePartsOf(path).filePath;
  if (std::ranges::find(paths, handed) == paths.end()) paths.push_back(handed);
  for (const std::string& each : paths) {
    if (context.scripts)
      context.scripts->grantFileLoad(*view, each);
    else
      view->grantFileLoads({each});
  }
}

}  // namespace tavrin::window
