#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavrin::bridge {

// The files outside the public folder that the application handed to each page (chosen in a
// panel, dropped on its window): the page may load exactly those by their file: URLs. Paths
// arrive resolved by the application, links followed, so a URL is matched by its decoded path
// alone, without looking at the disk (which a sandboxed web process may not see): repeated
// and final "/" do not count, a "." or ".." refuses it. A page keeps its grants across its own
// navigations, up to a bound, oldest dropped first, until it is forgotten.
class GrantedFiles {
 public:
  static constexpr std::size_t kMostPerPage = 512;

  // Ignores a path that is not absolute.
  void grant(std::uint64_t pageId, std::string_view path);
  bool allows(std::uint64_t pageId, std::string_view url) const;
  void forget(std::uint64_t pageId) { pages_.erase(pageId); }

 private:
  std::unordered_map<std::uint64_t, std::deque<std::string>> pages_;
};

}  // namespace tavrin::bridge
