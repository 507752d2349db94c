#include "bridge/page_scripts.h"

namespace tavrin::bridge {

void PageScripts::attach(std::weak_ptr<ScriptSink> sink, std::uint64_t pageId) {
  sink_ = std::move(sink);
  pageId_ = pageId;
}

void PageScripts::evaluate(platform::WebView& view, const std::string& script) {
  if (auto sink = sink_.lock(); sink && sink->evaluate(pageId_, script)) return;
  sink_.reset();
  view.evaluateScript(script);
}

bool PageScripts::sendNow(const std::string& script) {
  auto sink = sink_.lock();
  return sink && sink->evaluate(pageId_, script);
}

void PageScripts::grantFileLoad(platform::WebView& view, const std::string& path) {
  view.grantFileLoads({path});
  if (auto sink = sink_.lock(); sink && !sink->grant(pageId_, path)) sink_.reset();
}

}  // namespace tavrin::bridge
