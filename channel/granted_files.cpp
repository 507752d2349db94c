#include "channel/granted_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "channel/origin_policy.h"

namespace tavrin::bridge {

namespace {
// The lexically normal form, without the final "/" a folder's URL has.
std::string comparable(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

bool isDotComponent(const std::filesystem::path& component) {
  return component == "." || component == "..";
}
}  // namespace

void GrantedFiles::grant(std::uint64_t pageId, std::string_view path) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return;
  std::deque<std::string>& granted = pages_[pageId];
  std::string normal = comparable(std::filesystem::path(path));
  if (auto old = std::ranges::find(granted, normal); old != granted.end()) granted.erase(old);
  granted.push_back(std::move(normal));
  if (granted.size() > kMostPerPage) granted.pop_front();
}

bool GrantedFiles::allows(std::uint64_t pageId, std::string_view url) const {
  auto page = pages_.find(pageId);
  if (page == pages_.end()) return false;
  // A "." or ".." that only decoding brings out (an encoded "/") is not collapsed: the
  // system resolves ".." after a link it passes, which may lead to another file.
  std::optional<std::filesystem::path> path = OriginPolicy::writtenFilePathOf(url);
  if (!path || std::ranges::any_of(*path, isDotComponent)) return false;
  return std::ranges::find(page->second, comparable(*path)) != page->second.end();
}

}  // namespace tavrin::bridge
