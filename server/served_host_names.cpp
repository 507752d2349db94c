/*
 * Decides whether a request is meant for this server, from its Host headers and its target.
 * judgeRequest picks the text that counts, judge splits it into host and port, and the host is
 * then compared as a binary address or as a name. The port and the address list are filled in the
 * constructor and not changed later, so they are read without a lock. The published name can
 * change at any time and is guarded by a mutex.
 */
#include "server/served_host_names.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>

#include "server/request_target.h"

namespace tavrin::server {

namespace {
// A host text split into its parts; `bracketed` for an IPv6 literal.
struct Authority {
  // Both views point into the text that was split and must not outlive it.
  std::string_view host;
  std::string_view port;
  bool bracketed = false;
};

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Digits, none at all included: "host:" names the scheme's own port.
bool isPort(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "host", "host:port", "[v6]" or "[v6]:port"; none for anything else, userinfo included.
std::optional<Authority> split(std::string_view text) {
  Authority authority;
  std::string_view rest;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // In "[::1]:80" the bracket closes at 4, so the host is the 3 characters "::1" and the rest is
    // ":80".
    authority.host = text.substr(1, close - 1);
    authority.bracketed = true;
    rest = text.substr(close + 1);
  } else {
    size_t colon = text.find(':');
    authority.host = text.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    // Userinfo fails here on its "@", or below when a colon before the "@" leaves a port that is
    // not all digits. A bare "::1" fails as its host is empty.
    if (authority.host.empty() ||
        !std::all_of(authority.host.begin(), authority.host.end(), isNameCharacter))
      return std::nullopt;
  }
  if (!rest.empty()) {
    if (!rest.starts_with(':') || !isPort(rest.substr(1))) return std::nullopt;
    authority.port = rest.substr(1);
  }
  return authority;
}

std::string_view withoutTrailingDot(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  return name;
}

bool sameName(std::string_view a, std::string_view b) {
  // The sizes must agree first, or a name that merely begins with the other would match.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

// The address an IPv4 or IPv6 text gives, or none.
std::optional<ServedHostNames::Address> ServedHostNames::addressOf(int family,
                                                                   std::string_view text) {
  // Longer than any address text: a name.
  char terminated[INET6_ADDRSTRLEN + 1];
  if (text.size() >= sizeof terminated) return std::nullopt;
  text.copy(terminated, text.size());
  terminated[text.size()] = '\0';
  // The bytes start as zeros because inet_pton writes only four for IPv4, while the comparison
  // covers all sixteen.
  Address address{family, {}};
  if (inet_pton(family, terminated, address.bytes.data()) != 1) return std::nullopt;
  return address;
}

ServedHostNames::ServedHostNames(uint16_t port, const std::vector<LoopbackAddress>& addresses)
    : port_(std::to_string(port)) {
  for (const LoopbackAddress& address : addresses)
    if (auto known = addressOf(address.family, address.text)) addresses_.push_back(*known);
}

void ServedHostNames::setPublishedHostName(std::string name) {
  std::lock_guard lock(publishedLock_);
  published_ = std::string(withoutTrailingDot(name));
}

bool ServedHostNames::isServedName(std::string_view name) const {
  name = withoutTrailingDot(name);
  if (sameName(name, "localhost")) return true;
  std::lock_guard lock(publishedLock_);
  // Without the test for empty, the host "." would lose its dot and equal a name that is not
  // published.
  return !published_.empty() && sameName(name, published_);
}

ServedHostNames::Verdict ServedHostNames::judge(std::string_view text) const {
  std::optional<Authority> authority = split(text);
  if (!authority) return Verdict::Malformed;
  // A name such as "localhost" does not parse as IPv4 and is judged as a name further down; a
  // bracketed text has to be an address.
  std::optional<Address> address =
      addressOf(authority->bracketed ? AF_INET6 : AF_INET, authority->host);
  if (authority->bracketed && !address) return Verdict::Malformed;
  // No port means the scheme's own, which is never this server's.
  if (authority->port != port_) return Verdict::OtherHost;
  bool served = address
                    ? std::find(addresses_.begin(), addresses_.end(), *address) != addresses_.end()
                    : isServedName(authority->host);
  return served ? Verdict::Served : Verdict::OtherHost;
}

ServedHostNames::Verdict ServedHostNames::judgeRequest(unsigned version,
                                                       std::span<const std::string_view> hosts,
                                                       std::string_view target) const {
  // The version is ten times the major number plus the minor, so 11 is HTTP/1.1.
  if (hosts.size() > 1 || (hosts.empty() && version >= 11)) return Verdict::Malformed;
  std::optional<std::string_view> named = absoluteTargetAuthority(target);
  if (hosts.empty()) return named ? judge(*named) : Verdict::Served;
  Verdict header = judge(hosts.front());
  // A valid header that names another host does not settle the verdict when the target is
  // absolute: the target's own authority does.
  if (!named || header == Verdict::Malformed) return header;
  return judge(*named);
}

}  // namespace tavrin::server
