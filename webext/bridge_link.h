#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "channel/bridge_client.h"
#include "channel/bridge_protocol.h"
#include "channel/bridge_startup.h"
#include "channel/granted_files.h"
#include "channel/origin_policy.h"
#include "channel/wire_reader.h"
#include "channel/wire_writer.h"

namespace tavrin::webext {

// A bridge class as the application described it: what its proxies offer.
struct ClassInfo {
  struct Field {
    std::string name;
    std::uint8_t flags = 0;
  };
  std::string name;
  std::vector<std::string> operations;
  std::vector<Field> fields;
};

// This web process's link to the application: the start-up data, the connection (made when
// the first frame of the application's own origins needs it, made again after a failure),
// and the classes described so far. Web process main thread.
class BridgeLink {
 public:
  explicit BridgeLink(bridge::BridgeStartup startup);

  const bridge::OriginPolicy& policy() const { return policy_; }
  // The files each page was handed, from every connection this process has had.
  bridge::GrantedFiles& grantedFiles() { return granted_; }
  const std::string& token() const { return startup_.token; }
  // Connects when not connected; false when that fails.
  bool connect();
  bool isConnected() const { return client_ && client_->isOpen(); }

  // A request frame to fill; send it with exchange().
  bridge::WireWriter& request(bridge::protocol::Kind kind);
  // Sends the request; on an answer, reads the class descriptions in front of a Result and
  // leaves `reader` at its value. False when the connection failed.
  bool exchange(bridge::protocol::Kind& kind, bridge::WireReader& reader);
  // The same over the socket, descriptor `fd` attached to the request.
  bool exchangeWithDescriptor(int fd, bridge::protocol::Kind& kind, bridge::WireReader& reader);

  const ClassInfo* classInfo(std::uint32_t id) const;

  // The page engine collected a wrapper of `handle`: the application hears of it with the
  // next request, or at the next idle turn of the loop, whichever comes first. Touches nothing
  // but a list, so the engine's finalizers may call it at any time.
  void release(std::uint64_t pageId, std::uint64_t handle);

  bridge::BridgeClient* client() const { return client_.get(); }
  // Called after a new connection is made, and after an exchange during which the
  // application sent scripts unasked.
  std::function<void()> connected;
  std::function<void()> unaskedArrived;

 private:
  bool exchangeThrough(int fd, bridge::protocol::Kind& kind, bridge::WireReader& reader);
  bool readClasses(bridge::WireReader& reader);
  void appendReleases(bridge::WireWriter& out);
  static int sendReleases(void* self);

  bridge::BridgeStartup startup_;
  bridge::OriginPolicy policy_;
  bridge::GrantedFiles granted_;
  std::unique_ptr<bridge::BridgeClient> client_;
  bridge::WireWriter request_;
  std::unordered_map<std::uint32_t, ClassInfo> classes_;
  struct Release {
    std::uint64_t pageId;
    std::uint64_t handle;
  };
  std::vector<Release> releases_;
  unsigned releaseIdle_ = 0;
};

}  // namespace tavrin::webext
