/*
 * Decides which URLs may load and which documents are accepted, from one public folder and a list
 * of origins. File URLs are turned into paths and tested against the folder; other URLs are
 * reduced to a normal origin and looked up in the list. allowsLoad() asks the file system and
 * follows links, while allows() and allowsDocument() compare text alone.
 */
#include "channel/origin_policy.h"

#include <algorithm>
#include <cctype>

#include "platform/percent_decoding.h"

namespace tavrin::bridge {

namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A path decoded from a URL; none for a stray "%" or an escaped NUL, which no file name holds.
std::optional<std::string> decodedPath(std::string_view text) {
  auto decoded = strictlyPercentDecoded(text);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

std::string_view withoutQueryAndFragment(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

// Compares whole components, so "/srv/application" is not inside "/srv/app". For the folder
// "/srv/app/" the path "/srv/app/x" differs first at the empty last component and counts as
// inside, but "/srv/app" itself does not.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [mismatch, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  if (mismatch == folder.end()) return true;
  // A folder written with a trailing slash ends in an empty component.
  return std::next(mismatch) == folder.end() && mismatch->empty() && rest != path.end();
}
}  // namespace

OriginPolicy::OriginPolicy(std::filesystem::path publicFolder,
                           const std::vector<std::string>& origins)
    : publicFolder_(publicFolder.empty() ? publicFolder : publicFolder.lexically_normal()) {
  // Entries take the same normal form as the URLs tested later, so plain string equality is
  // enough; one without a usable origin is dropped.
  for (const std::string& origin : origins)
    if (auto normal = originOf(origin)) origins_.push_back(*normal);
}

std::optional<std::string> OriginPolicy::originOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme = lower(url.substr(0, colon));
  if (scheme == "blob") return originOf(url.substr(colon + 1));
  if (scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") != std::string::npos)
    return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  size_t portColon = authority.rfind(':');
  // A colon before the closing bracket belongs to an IPv6 host and starts no port.
  size_t bracket = authority.rfind(']');
  if (portColon != std::string_view::npos &&
      (bracket == std::string_view::npos || portColon > bracket)) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
    if (port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port = {};
  std::string origin = scheme + "://" + lower(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

namespace {
bool isFileUrl(std::string_view url) {
  return url.size() >= 5 && lower(url.substr(0, 5)) == "file:";
}

}  // namespace

std::optional<std::filesystem::path> OriginPolicy::writtenFilePathOf(std::string_view url) {
  if (url.size() < 7 || lower(url.substr(0, 7)) != "file://") return std::nullopt;
  // Cut before decoding, so an escaped "%3F" stays part of the file name instead of starting a
  // query.
  std::string_view rest = withoutQueryAndFragment(url.substr(7));
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string host = lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return std::nullopt;
  auto decoded = decodedPath(rest.substr(slash));
  if (!decoded) return std::nullopt;
  return std::filesystem::path(*decoded);
}

std::optional<std::filesystem::path> OriginPolicy::filePathOf(std::string_view url) {
  auto path = writtenFilePathOf(url);
  if (!path) return std::nullopt;
  return path->lexically_normal();
}

bool OriginPolicy::allowsLoad(std::string_view url) const {
  // Only file URLs are restricted here; one without "//" yields no path below and is refused.
  if (!isFileUrl(url)) return true;
  auto path = writtenFilePathOf(url);
  if (!path || publicFolder_.empty()) return false;
  // Links and ".." are followed as the system follows them when the file is opened, so a link
  // inside the folder that points outside it leads outside. A path that does not resolve, a
  // link to nowhere the sandbox shows included, is refused.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(*path, error);
  if (error) return false;
  // The folder is resolved too, or a public folder reached through a link would never contain its
  // own resolved files.
  std::filesystem::path folder = std::filesystem::canonical(publicFolder_, error);
  return !error && isInside(resolved, folder);
}

bool OriginPolicy::allows(std::string_view url) const {
  // An empty folder has no components and isInside() would accept every path, hence the check
  // before it. A file URL outside the folder is not tried against the origins.
  if (auto path = filePathOf(url)) return !publicFolder_.empty() && isInside(*path, publicFolder_);
  auto origin = originOf(url);
  if (!origin) return false;
  return std::find(origins_.begin(), origins_.end(), *origin) != origins_.end();
}

bool OriginPolicy::allowsDocument(std::string_view url, std::string_view origin) const {
  if (!allows(url)) return false;
  if (filePathOf(url)) return origin == "file://";
  // The URL has an origin once allows() accepted it, so an unparsable `origin` such as "null"
  // compares unequal.
  return originOf(url) == originOf(origin);
}

}  // namespace tavrin::bridge
