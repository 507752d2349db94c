#include "webext/bridge_link.h"

#include <cstdio>

namespace tavrin::webext {

using bridge::protocol::Kind;

BridgeLink::BridgeLink(bridge::BridgeStartup startup)
    : startup_(std::move(startup)), policy_(startup_.publicFolder, startup_.origins) {}

bool BridgeLink::connect() {
  if (isConnected()) return true;
  // A new connection knows no class yet.
  classes_.clear();
  client_ = bridge::BridgeClient::connect(startup_.socketPath, startup_.token);
  if (!client_) {
    std::fprintf(stderr, "tavrin-webext: cannot reach the application's bridge\n");
    return false;
  }
  if (connected) connected();
  return true;
}

bridge::WireWriter& BridgeLink::request(Kind kind) {
  request_.reset();
  request_.begin(kind);
  return request_;
}

bool BridgeLink::exchange(Kind& kind, bridge::WireReader& reader) {
  if (!isConnected()) return false;
  request_.end();
  std::string_view body;
  if (!client_->exchange(request_, kind, body)) return false;
  if (client_->hasUnasked() && unaskedArrived) unaskedArrived();
  reader = bridge::WireReader(body);
  if (kind == Kind::Result && !readClasses(reader)) return false;
  return true;
}

bool BridgeLink::readClasses(bridge::WireReader& in) {
  for (std::uint32_t count = in.u32(); count > 0 && in.ok(); --count) {
    std::uint32_t id = in.u32();
    ClassInfo info;
    info.name = std::string(in.text());
    for (std::uint32_t n = in.u32(); n > 0 && in.ok(); --n) info.operations.emplace_back(in.text());
    for (std::uint32_t n = in.u32(); n > 0 && in.ok(); --n) {
      ClassInfo::Field field;
      field.name = std::string(in.text());
      field.flags = in.u8();
      info.fields.push_back(std::move(field));
    }
    classes_[id] = std::move(info);
  }
  return in.ok();
}

const ClassInfo* BridgeLink::classInfo(std::uint32_t id) const {
  auto found = classes_.find(id);
  return found == classes_.end() ? nullptr : &found->second;
}

}  // namespace tavrin::webext
