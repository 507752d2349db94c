#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/web_view.h"

namespace tavrin::bridge {

// Where the bridge connection of a page's web process takes script texts to run in the page's
// main frame.
class ScriptSink {
 public:
  virtual ~ScriptSink() = default;
  // False when the connection has gone. `keptSlices`, when not empty, are the encoded slices
  // of kept texts that the script refers to (see KeptTexts).
  virtual bool evaluate(std::uint64_t pageId, std::string_view script,
                        std::string_view keptSlices = {}) = 0;
  // Lets the page load the file at `path` by its file: URL. False when the connection has gone.
  virtual bool grant(std::uint64_t pageId, std::string_view path) = 0;
  // The count of the bytes of scripts posted for this sink that wait in the main queue, which
  // any thread may change; null where nothing is counted.
  virtual std::shared_ptr<std::atomic<std::size_t>> waitingBytes() { return nullptr; }
};

// The bytes of one script posted to the main queue for a sink, which count as waiting for it
// from when it is posted until it is handed over or dropped. Any thread.
class WaitingScript {
 public:
  WaitingScript(std::shared_ptr<std::atomic<std::size_t>> count, std::size_t bytes);
  ~WaitingScript() { handOver(); }
  WaitingScript(const WaitingScript&) = delete;
  WaitingScript& operator=(const WaitingScript&) = delete;
  // The script leaves the queue: it no longer counts as waiting.
  void handOver();

 private:
  std::shared_ptr<std::atomic<std::size_t>> count_;
  std::size_t bytes_;
};

// How one page's script callbacks reach its main frame: over the bridge connection that last
// installed the page's root object, which keeps them in order with the page's own calls and
// costs a fraction of the web view's evaluation; through the web view while there is none
// (before the first installation, or after the web process went away). Main thread, but for
// waitingBytes(), which any thread may call.
class PageScripts {
 public:
  void attach(std::weak_ptr<ScriptSink> sink, std::uint64_t pageId);
  void evaluate(platform::WebView& view, const std::string& script);
  // Hands the script to the page's connection now; false when there is none, and the script
  // must take another way.
  bool sendNow(const std::string& script);
  // Lets the page load the file at `path` (absolute, links resolved) before any callback
  // evaluated after this call runs: on both ways a callback may take, each of which keeps
  // its own order.
  void grantFileLoad(platform::WebView& view, const std::string& path);
  // The connection scripts go through now, and the page id it knows the page by.
  std::shared_ptr<ScriptSink> sink() const { return sink_.lock(); }
  std::uint64_t pageId() const { return pageId_; }
  // The waiting count of the connection scripts go through now; null without one.
  std::shared_ptr<std::atomic<std::size_t>> waitingBytes() const;

 private:
  void detach();

  std::weak_ptr<ScriptSink> sink_;
  mutable std::mutex waitingLock_;
  std::shared_ptr<std::atomic<std::size_t>> waiting_;
  std::uint64_t pageId_ = 0;
};

}  // namespace tavrin::bridge
