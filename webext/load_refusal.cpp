#include "webext/load_refusal.h"

#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>

namespace tavrin::webext {

namespace {
namespace fs = std::filesystem;

// As many links as the system follows in one path before it gives up.
constexpr int kLinkLimit = 40;

// Follows `path` step by step as the system does when it opens it, links included: the real
// path of the last existing step when the next one names nothing, or none when the whole
// path exists or cannot be followed.
std::optional<fs::path> whereMissing(const fs::path& path, int linksFollowed = 0) {
  fs::path reached = "/";
  fs::path steps = path.relative_path();
  for (auto step = steps.begin(); step != steps.end(); ++step) {
    if (step->empty() || *step == ".") continue;
    if (*step == "..") {
      reached = reached.parent_path();
      continue;
    }
    fs::path next = reached / *step;
    std::error_code error;
    fs::file_status status = fs::symlink_status(next, error);
    if (status.type() == fs::file_type::not_found) return reached;
    if (error) return std::nullopt;
    if (fs::is_symlink(status)) {
      fs::path target = fs::read_symlink(next, error);
      if (error || linksFollowed >= kLinkLimit) return std::nullopt;
      fs::path rest = target.is_absolute() ? target : reached / target;
      for (auto after = std::next(step); after != steps.end(); ++after) rest /= *after;
      return whereMissing(rest, linksFollowed + 1);
    }
    reached = next;
  }
  return std::nullopt;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
  fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}
}  // namespace

LoadRefusal refusalOf(const bridge::OriginPolicy& policy, std::string_view url) {
  std::optional<fs::path> path = bridge::OriginPolicy::writtenFilePathOf(url);
  if (!path || policy.publicFolder().empty()) return LoadRefusal::Outside;
  std::error_code error;
  fs::path folder = fs::canonical(policy.publicFolder(), error);
  if (error) return LoadRefusal::Outside;
  std::optional<fs::path> missingBelow = whereMissing(*path);
  return missingBelow && isWithin(*missingBelow, folder) ? LoadRefusal::Missing
                                                         : LoadRefusal::Outside;
}

}  // namespace tavrin::webext
