#include "bridge/page_scripts.h"

namespace tavrin::bridge {

WaitingScript::WaitingScript(const std::shared_ptr<ScriptSink>& sink, std::size_t bytes)
    : sink_(sink), bytes_(sink ? bytes : 0) {
  if (sink) sink->holdWaiting(bytes_);
}

void WaitingScript::handOver() {
  if (bytes_ == 0) return;
  if (auto sink = sink_.lock()) sink->releaseWaiting(bytes_);
  bytes_ = 0;
}

void PageScripts::attach(std::weak_ptr<ScriptSink> sink, std::uint64_t pageId) {
  std::lock_guard<std::mutex> hold(sinkLock_);
  sink_ = std::move(sink);
  pageId_ = pageId;
}

std::shared_ptr<ScriptSink> PageScripts::sink() const {
  std::lock_guard<std::mutex> hold(sinkLock_);
  return sink_.lock();
}

void PageScripts::detach() {
  std::lock_guard<std::mutex> hold(sinkLock_);
  sink_.reset();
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
  view.grantFileLoads({path});
  if (auto present = sink(); present && !present->grant(pageId_, path)) detach();
}

}  // namespace tavrin::bridge
