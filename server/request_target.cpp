/*
 * Cuts a request target into path and authority by searching for separators, without checking that
 * the whole is a valid URL. Only the path is decoded and copied; the authority is a view into the
 * caller's text.
 */
#include "server/request_target.h"

#include "platform/percent_decoding.h"

namespace tavrin::server {

namespace {
// Where the authority of an absolute target begins, after its "scheme://".
std::optional<size_t> authorityStart(std::string_view target) {
  if (target.starts_with("/")) return std::nullopt;
  size_t scheme = target.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  return scheme + 3;
}

std::string_view pathPart(std::string_view target) {
  // Cut before decoding, so an escaped "%3F" stays part of the path.
  target = target.substr(0, target.find_first_of("?#"));
  std::optional<size_t> start = authorityStart(target);
  if (!start) return target;
  size_t slash = target.find('/', *start);
  return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
}
}  // namespace

std::string requestPath(std::string_view target) { return percentDecoded(pathPart(target)); }

std::optional<std::string_view> absoluteTargetAuthority(std::string_view target) {
  std::optional<size_t> start = authorityStart(target);
  if (!start) return std::nullopt;
  std::string_view rest = target.substr(*start);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace tavrin::server
