/*
 * Tracks each text from Requested through Kept to Used; unkept() removes the entry. Requests
 * gather during a call until its reply is written or fails. Used entries still count in bytes_ and
 * towards the text limit.
 */
#include "bridge/kept_texts.h"

#include <algorithm>

namespace tavrin::bridge {

std::optional<std::uint64_t> KeptTexts::request(std::uint32_t index, std::uint64_t size) {
  // bytes_ never exceeds kMaxBytes, so the subtraction cannot wrap, as adding a huge size could.
  // With 10 bytes left, a size of 10 passes and 11 does not.
  if (entries_.size() >= kMaxTexts || size > kMaxBytes - bytes_) return std::nullopt;
  std::uint64_t id = nextId_++;
  entries_.emplace(id, Entry{State::Requested, size});
  bytes_ += size;
  requests_.push_back(Request{index, id});
  return id;
}

void KeptTexts::writeRequests(WireWriter& reply) {
  // Without requests nothing is written, not even a zero count.
  if (requests_.empty()) return;
  reply.u32(static_cast<std::uint32_t>(requests_.size()));
  for (const Request& each : requests_) {
    reply.u32(each.index);
    reply.u64(each.id);
    entries_.at(each.id).state = State::Kept;
  }
  requests_.clear();
}

void KeptTexts::dropRequests() {
  for (const Request& each : requests_) unkept(each.id);
  requests_.clear();
}

void KeptTexts::unkept(std::uint64_t id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  bytes_ -= found->second.bytes;
  entries_.erase(found);
}

bool KeptTexts::isKept(std::uint64_t id) const {
  auto found = entries_.find(id);
  return found != entries_.end() && found->second.state == State::Kept;
}

bool KeptTexts::sendsThrough(const std::shared_ptr<ScriptSink>& sink) const {
  return sink && sink == sink_.lock();
}

std::string KeptTexts::slicesOf(const KeptSlice& slice) {
  WireWriter out;
  out.u32(1);
  out.u64(slice.id);
  out.u64(slice.start);
  out.u64(slice.length);
  return std::string(out.bytes());
}

bool KeptTexts::evaluate(std::uint64_t pageId, std::string_view script, const KeptSlice& slice) {
  auto sink = sink_.lock();
  if (!sink || !isKept(slice.id)) return false;
  // Marked before sending, so a second evaluate() or letGo() for this id does nothing, even if the
  // send fails.
  entries_.at(slice.id).state = State::Used;
  return sink->evaluate(pageId, script, slicesOf(slice));
}

void KeptTexts::letGo(std::uint64_t pageId, std::uint64_t id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  if (found->second.state == State::Requested) {
    // The queued request must go with its entry, or writeRequests() would throw from at() on the
    // missing id.
    std::erase_if(requests_, [id](const Request& each) { return each.id == id; });
    unkept(id);
    return;
  }
  if (found->second.state != State::Kept) return;
  found->second.state = State::Used;
  // The web process hears of it as of any other use: the text goes once the empty script ran.
  if (auto sink = sink_.lock()) sink->evaluate(pageId, "", slicesOf(KeptSlice{id, 0, 0}));
}

}  // namespace tavrin::bridge
