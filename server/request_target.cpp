#include "server/request_target.h"

#include "platform/percent_decoding.h"

namespace tavrin::server {

namespace {
std::string_view pathPart(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  if (target.starts_with("/")) return target;
  size_t scheme = target.find("://");
  if (scheme == std::string_view::npos) return target;
  size_t slash = target.find('/', scheme + 3);
  return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
}
}  // namespace

std::string requestPath(std::string_view target) { return percentDecoded(pathPart(target)); }

}  // namespace tavrin::server
