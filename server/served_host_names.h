#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/loopback_listeners.h"

namespace tavrin::server {

// The names under which the server answers: the loopback addresses it listens on, "localhost"
// and the host name its service is published under, each with the server's port. A page of
// any other site whose name has been rebound to a loopback address names that other site in
// its requests, and is turned away, so that it cannot read what the server serves.
class ServedHostNames {
 public:
  enum class Verdict {
    Served,
    // No valid host text: none where HTTP/1.1 requires one, two, userinfo, a stray character.
    Malformed,
    // A valid host text that names another host or port.
    OtherHost,
  };

  ServedHostNames(uint16_t port, const std::vector<LoopbackAddress>& addresses);

  // The host name the service is published under ("machine.local"); empty while it is not
  // published. Any thread.
  void setPublishedHostName(std::string name);

  // `authority` is "host[:port]" as a Host header or an absolute request target gives it.
  // Names are compared without regard to case and with one trailing dot allowed ("localhost."
  // is the same name); addresses must be written in their plain form. Any thread.
  Verdict judge(std::string_view authority) const;

  // The verdict on a request: `hosts` are its Host header values, `target` its request target.
  // An HTTP/1.1 request must carry exactly one Host; an HTTP/1.0 request may carry none, as
  // such clients send none and browsers always send one. An absolute target ("http://h/p")
  // names the host in place of the header, which must still be valid. Any thread.
  Verdict judgeRequest(unsigned version, std::span<const std::string_view> hosts,
                       std::string_view target) const;

 private:
  struct Address {
    int family;
    std::array<unsigned char, 16> bytes;  // as inet_pton writes them; IPv4 in the first four
    bool operator==(const Address&) const = default;
  };
  static std::optional<Address> addressOf(int family, std::string_view text);
  bool isServedName(std::string_view name) const;

  std::string port_;
  std::vector<Address> addresses_;
  mutable std::mutex publishedLock_;
  std::string published_;
};

}  // namespace tavrin::server
