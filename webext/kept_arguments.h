#pragma once
#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "webext/bridge_link.h"

namespace tavrin::webext {

// The string arguments of calls that the application asked this process to keep, so that a
// later callback of the same page can be handed the page's own string (or a slice of it)
// instead of a copy sent back. Kept for the connection they were asked on only, and let go
// once the callback that names them ran; the application hears of each one let go. Web
// process main thread.
class KeptArguments {
 public:
  // More than the application asks for at any time: a guard, not the bound itself.
  static constexpr size_t kMaxKept = 64;

  struct Slice {
    std::uint64_t id;
    std::uint64_t start;
    std::uint64_t length;
  };

  explicit KeptArguments(BridgeLink& link) : link_(link) {}
  ~KeptArguments();
  KeptArguments(const KeptArguments&) = delete;
  KeptArguments& operator=(const KeptArguments&) = delete;

  // Keeps `text`, `length` UTF-16 units, an argument of a call from page `pageId`.
  void keep(JSContextRef context, std::uint64_t pageId, std::uint64_t id, JSValueRef text,
            size_t length);
  // The slices at the end of an Evaluate frame; none when they are malformed.
  static std::optional<std::vector<Slice>> readSlices(std::string_view encoded);
  // The kept string of `slice` when it belongs to page `pageId` and the slice lies within
  // it; whether it is the whole string.
  struct Found {
    JSValueRef text;
    bool whole;
  };
  std::optional<Found> find(std::uint64_t pageId, const Slice& slice) const;
  // Lets go of the strings the slices name and tells the application.
  void letGo(const std::vector<Slice>& slices);
  // Whether the text kept under `id` is still kept.
  bool holds(std::uint64_t id) const { return entries_.count(id) != 0; }
  // A new connection: what the old one asked to keep is let go without a word.
  void forgetAll();

 private:
  struct Entry {
    JSGlobalContextRef context;
    JSValueRef text;
    std::uint64_t pageId;
    size_t length;
  };
  static void release(Entry& entry);

  BridgeLink& link_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace tavrin::webext
