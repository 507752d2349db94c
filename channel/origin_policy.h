#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::bridge {

// Which documents are the application's own and so get the script root object: files inside
// the bundle's public folder, and the listed origins (the local HTTP server's, and those the
// configuration names under bridgeOrigins). Everything else, about:blank, data: and srcdoc
// frames included, never reaches native code. Used by the extension and again by the server.
class OriginPolicy {
 public:
  OriginPolicy() = default;
  OriginPolicy(std::filesystem::path publicFolder, const std::vector<std::string>& origins);

  bool allows(std::string_view url) const;
  // A document at `url` whose security origin the page engine serialises as `origin`: refused
  // when the origin is opaque ("null": a sandboxed frame, a data: document) or is not the
  // one its URL has, even though the URL itself is allowed.
  bool allowsDocument(std::string_view url, std::string_view origin) const;

  // Whether a page may load `url` as a resource, frame or fetch: any URL that is not a file:,
  // and existing files whose real path, links followed, lies inside the public folder.
  bool allowsLoad(std::string_view url) const;

  // "scheme://host[:port]" of a URL with a host, lower-cased, without the scheme's default
  // port; a blob: URL has the origin of the URL inside it. None for anything else.
  static std::optional<std::string> originOf(std::string_view url);
  // The absolute, lexically normal path of a file: URL on this machine, or none.
  static std::optional<std::filesystem::path> filePathOf(std::string_view url);
  // The same path decoded as written, "." and ".." kept.
  static std::optional<std::filesystem::path> writtenFilePathOf(std::string_view url);

  const std::filesystem::path& publicFolder() const { return publicFolder_; }
  const std::vector<std::string>& origins() const { return origins_; }

 private:
  std::filesystem::path publicFolder_;
  std::vector<std::string> origins_;
};

}  // namespace tavrin::bridge
