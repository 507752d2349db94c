/*
 * Carries requests to the application's bridge and keeps the classes it has described. A caller
 * connects, fills the frame that request() returns, then calls one of the exchange methods, which
 * ends the frame, adds the waiting releases, sends it all and stores the class descriptions that
 * come before a Result's value. There is one request buffer, so a request must be sent before the
 * next is begun.
 */
#include "webext/bridge_link.h"

#include <glib.h>

#include <cstdio>

namespace tavrin::webext {

using bridge::protocol::Kind;

// startup_ is declared before policy_, so it already holds the moved data when policy_ reads it.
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
  client_->setGrantedFiles(&granted_);
  if (connected) connected();
  return true;
}

bridge::WireWriter& BridgeLink::request(Kind kind) {
  request_.reset();
  request_.begin(kind);
  return request_;
}

bool BridgeLink::exchange(Kind& kind, bridge::WireReader& reader) {
  // -1 stands for no descriptor.
  return exchangeThrough(-1, kind, reader);
}

bool BridgeLink::exchangeWithDescriptor(int fd, Kind& kind, bridge::WireReader& reader) {
  return exchangeThrough(fd, kind, reader);
}

bool BridgeLink::exchangeThrough(int fd, Kind& kind, bridge::WireReader& reader) {
  if (!isConnected()) return false;
  // The request's frame must be closed first: each release is a frame of its own, placed after it
  // in the same buffer.
  request_.end();
  appendReleases(request_);
  std::string_view body;
  bool answered = fd < 0 ? client_->exchange(request_, kind, body)
                         : client_->exchangeWithDescriptor(request_, fd, kind, body);
  if (!answered) return false;
  if (client_->hasUnasked() && unaskedArrived) unaskedArrived();
  reader = bridge::WireReader(body);
  if (kind == Kind::Result && !readClasses(reader)) return false;
  return true;
}

bool BridgeLink::readClasses(bridge::WireReader& in) {
  // Testing ok() in each loop ends it at the first failed read, however large the count was.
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
    // A class described again replaces its earlier description.
    classes_[id] = std::move(info);
  }
  return in.ok();
}

void BridgeLink::release(std::uint64_t pageId, std::uint64_t handle) {
  releases_.push_back(Release{pageId, handle});
  // One idle callback serves all the releases that gather before it runs.
  if (!releaseIdle_)
    releaseIdle_ = g_idle_add_full(G_PRIORITY_LOW, &BridgeLink::sendReleases, this, nullptr);
}

void BridgeLink::appendReleases(bridge::WireWriter& out) {
  for (const Release& each : releases_) {
    out.begin(Kind::Release);
    out.u64(each.pageId);
    out.u64(each.handle);
    out.end();
  }
  releases_.clear();
}

int BridgeLink::sendReleases(void* data) {
  auto* self = static_cast<BridgeLink*>(data);
  // The source ends with this call, so the id is cleared to let release() schedule another.
  self->releaseIdle_ = 0;
  // Kept for the next connection when there is none: the handles belong to the pages.
  if (self->releases_.empty() || !self->isConnected()) return G_SOURCE_REMOVE;
  bridge::WireWriter frames;
  self->appendReleases(frames);
  self->client_->sendOneWay(frames);
  return G_SOURCE_REMOVE;
}

// The pointer leads into classes_ and must not be kept across a connect() that makes a new
// connection, which clears the map.
const ClassInfo* BridgeLink::classInfo(std::uint32_t id) const {
  auto found = classes_.find(id);
  return found == classes_.end() ? nullptr : &found->second;
}

}  // namespace tavrin::webext
