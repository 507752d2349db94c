/*
 * Maps ids to protected page strings, each stored with a retained global context that release
 * needs to undo the protection. keep adds an entry, readSlices decodes the references a callback
 * carries, find checks one against page and length, and letGo drops entries and reports their ids
 * in one send.
 */
#include "webext/kept_arguments.h"

#include <cstdio>

#include "channel/wire_reader.h"
#include "channel/wire_writer.h"

namespace tavrin::webext {

KeptArguments::~KeptArguments() { forgetAll(); }

void KeptArguments::release(Entry& entry) {
  // Unprotect comes first, as the release may drop the last reference to the context.
  JSValueUnprotect(entry.context, entry.text);
  JSGlobalContextRelease(entry.context);
}

void KeptArguments::keep(JSContextRef context, std::uint64_t pageId, std::uint64_t id,
                         JSValueRef text, size_t length) {
  if (entries_.size() >= kMaxKept || entries_.count(id)) {
    std::fprintf(stderr, "tavrin-webext: an argument to keep was refused\n");
    return;
  }
  JSGlobalContextRef global = JSGlobalContextRetain(JSContextGetGlobalContext(context));
  JSValueProtect(global, text);
  entries_.emplace(id, Entry{global, text, pageId, length});
}

std::optional<std::vector<KeptArguments::Slice>> KeptArguments::readSlices(
    std::string_view encoded) {
  bridge::WireReader in(encoded);
  std::uint32_t count = in.u32();
  std::vector<Slice> slices;
  for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
    Slice slice{};
    slice.id = in.u64();
    slice.start = in.u64();
    slice.length = in.u64();
    slices.push_back(slice);
  }
  if (!in.ok() || !in.atEnd()) return std::nullopt;
  return slices;
}

std::optional<KeptArguments::Found> KeptArguments::find(std::uint64_t pageId,
                                                        const Slice& slice) const {
  auto found = entries_.find(slice.id);
  if (found == entries_.end() || found->second.pageId != pageId) return std::nullopt;
  const Entry& entry = found->second;
  // Subtracting after the start check avoids a sum that could wrap around. With length 10, start 4
  // allows a slice of up to 6.
  if (slice.start > entry.length || slice.length > entry.length - slice.start) return std::nullopt;
  return Found{entry.text, slice.start == 0 && slice.length == entry.length};
}

void KeptArguments::letGo(const std::vector<Slice>& slices) {
  bridge::WireWriter out;
  for (const Slice& slice : slices) {
    auto found = entries_.find(slice.id);
    // Two slices may name the same string: the second finds no entry, so one Unkept frame goes out
    // for the id.
    if (found == entries_.end()) continue;
    release(found->second);
    entries_.erase(found);
    out.begin(bridge::protocol::Kind::Unkept);
    out.u64(slice.id);
    out.end();
  }
  if (out.size() > 0 && link_.isConnected()) link_.client()->sendOneWay(out);
}

void KeptArguments::forgetAll() {
  for (auto& [id, entry] : entries_) release(entry);
  entries_.clear();
}

}  // namespace tavrin::webext
