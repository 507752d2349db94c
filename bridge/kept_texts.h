#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/page_scripts.h"
#include "channel/wire_writer.h"

namespace tavrin::bridge {

// A slice of a text argument that the page's web process keeps, in the UTF-16 units the page
// engine counts.
struct KeptSlice {
  std::uint64_t id = 0;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// The texts one connection's web process keeps for later callbacks of its pages, so that a
// callback can hand a page back a text it passed without the text crossing twice more. The
// ids are the application's; the page never sees them. Bounded in count and in bytes; an
// entry counts until the web process reports that it let go. Main thread.
class KeptTexts {
 public:
  static constexpr size_t kMaxTexts = 16;
  static constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 30;

  explicit KeptTexts(std::weak_ptr<ScriptSink> sink) : sink_(std::move(sink)) {}

  // During a call: asks the web process to keep text argument `index`, `size` bytes long. None when
  // the bound is reached.
  std::optional<std::uint64_t> request(std::uint32_t index, std::uint64_t size);
  // The call's Result is being written: its requests follow the value and become kept.
  void writeRequests(WireWriter& reply);
  // The call is answered with a failure: its requests were never sent.
  void dropRequests();
  // The web process let go of a kept text.
  void unkept(std::uint64_t id);

  // Whether the web process holds `id` and nothing has used it yet.
  bool isKept(std::uint64_t id) const;
  // Whether scripts sent through `sink` reach this connection.
  bool sendsThrough(const std::shared_ptr<ScriptSink>& sink) const;
  // Sends `script` as the body of a function whose arguments[0] is `slice`; the web process
  // lets go of the text once it ran. False when the connection has gone.
  bool evaluate(std::uint64_t pageId, std::string_view script, const KeptSlice& slice);
  // Nothing will use `id`: a request is withdrawn, a kept text let go.
  void letGo(std::uint64_t pageId, std::uint64_t id);

  size_t size() const { return entries_.size(); }

 private:
  enum class State { Requested, Kept, Used };
  struct Entry {
    State state;
    std::uint64_t bytes;
  };
  struct Request {
    std::uint32_t index;
    std::uint64_t id;
  };
  static std::string slicesOf(const KeptSlice& slice);

  std::weak_ptr<ScriptSink> sink_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::vector<Request> requests_;
  std::uint64_t bytes_ = 0;
  std::uint64_t nextId_ = 1;
};

// Where a text argument came from: the connection that can keep it and its place in the call.
// Lives as long as the call.
struct ArgumentOrigin {
  std::shared_ptr<KeptTexts> kept;
  std::uint64_t pageId = 0;
  std::uint32_t index = 0;
};

}  // namespace tavrin::bridge
