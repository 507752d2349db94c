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

}  // namespace tavrin::bridge
