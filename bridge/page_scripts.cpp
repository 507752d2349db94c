/*
 * Sends a page's scripts through its connection's sink, falling back to the web view when there is
 * none or it refuses. A refusal in evaluate or grantFileLoad detaches, so later scripts keep to
 * the web view until the next attach. Only waiting_ is locked, because other threads read it.
 */
#include "bridge/page_scripts.h"

namespace tavrin::bridge {

WaitingScript::WaitingScript(std::shared_ptr<std::atomic<std::size_t>> count, std::size_t bytes)
    : count_(std::move(count)), bytes_(count_ ? bytes : 0) {
  if (count_) count_->fetch_add(bytes_, std::memory_order_relaxed);
}

void WaitingScript::handOver() {
  if (count_) count_->fetch_sub(bytes_, std::memory_order_relaxed);
  // Dropping the count makes a second call, such as the destructor's, subtract nothing.
  count_.reset();
}

void PageScripts::attach(std::weak_ptr<ScriptSink> sink, std::uint64_t pageId) {
  auto present = sink.lock();
  sink_ = std::move(sink);
  pageId_ = pageId;
  std::lock_guard<std::mutex> hold(waitingLock_);
  waiting_ = present ? present->waitingBytes() : nullptr;
}

std::shared_ptr<std::atomic<std::size_t>> PageScripts::waitingBytes() const {
  std::lock_guard<std::mutex> hold(waitingLock_);
  return waiting_;
}

void PageScripts::detach() {
  sink_.reset();
  std::lock_guard<std::mutex> hold(waitingLock_);
  waiting_.reset();
}

void PageScripts::evaluate(platform::WebView& view, const std::string& script) {
  if (auto present = sink(); present && present->evaluate(pageId_, script)) return;
  detach();
  view.evaluateScript(script);
}

bool PageScripts::sendNow(const std::string& script) {
  auto present = sink();
  return present && present->evaluate(pageId_, script);
}

void PageScripts::grantFileLoad(platform::WebView& view, const std::string& path) {
  // Granted here whatever the sink answers, so scripts that fall back later can still load the
  // file.
  view.grantFileLoads({path});
  if (auto present = sink(); present && !present->grant(pageId_, path)) detach();
}

}  // namespace tavrin::bridge
