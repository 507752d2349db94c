#include "bridge/util_tool.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/json_parse.h"
#include "platform/log.h"
#include "platform/whole_file.h"

namespace tavrin::bridge {

bool UtilTool::isContainKey(std::string_view key, const Json* dictionary) {
  return dictionary && member(*dictionary, key) != nullptr;
}

const Json* UtilTool::member(const Json& dictionary, std::string_view key) {
  if (!dictionary.is_object()) return nullptr;
  auto found = dictionary.find(std::string(key));
  return found == dictionary.end() ? nullptr : &*found;
}

std::optional<Json> UtilTool::getDicFromJsonFile(const std::filesystem::path& path) {
  std::optional<std::string> bytes = platform::readWholeFile(path);
  if (!bytes) return std::nullopt;
  // The parser rejects text that is not valid UTF-8.
  Json parsed = parseJson(*bytes);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

Json UtilTool::argumentObject(const Argument& argument) {
  if (argument.isNone()) return Json::object();
  if (auto text = argument.text()) return argumentObject(*text);
  throw ConversionError("the argument is " + argument.describe() + ", not a JSON text");
}

Json UtilTool::argumentObject(std::string_view text) {
  Json parsed = parseJson(text);
  if (!parsed.is_object()) return Json::object();
  return parsed;
}

std::string UtilTool::argumentsAsJSON(const Json& value) { return argumentsAsJSON(value, false); }

std::string UtilTool::argumentsAsJSON(const Json& value, bool) {
  std::string text;
  try {
    Json wrapped = Json::array();
    wrapped.push_back(value);
    // A text that is not UTF-8 (a file name, most often) keeps its place with U+FFFD in place
    // of each bad byte; JSON cannot carry the bytes themselves.
    text = wrapped.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const Json::exception&) {
    return "(null)";
  }
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    log::error("utilTool argumentsAsJSON error = %s%s [Line %d] ", "the array text has no brackets",
               "+[UtilTool argumentsAsJSON:withDebug:]", __LINE__);
    return text;
  }
  return text.substr(1, text.size() - 2);
}

std::string UtilTool::callbackScript(std::string_view callback, const Json& params) {
  std::string json = argumentsAsJSON(params);
  std::string script;
  script.reserve(callback.size() + json.size() + 3);
  script.append(callback).append("(").append(json).append(");");
  return script;
}

void UtilTool::postCallback(platform::MainQueue& queue, std::weak_ptr<platform::WebView> webView,
                            std::string_view callback, const Json& params,
                            std::shared_ptr<PageScripts> scripts) {
  if (callback.empty()) return;
  try {
    std::string script = callbackScript(callback, params);
    if (webView.expired()) return;
    // On the main thread, with nothing posted before it still waiting, the callback goes to
    // the page's connection at once: it then travels with the answer of the call that posted
    // it instead of a turn of the loop later, and the page still runs it after that call.
    if (scripts && queue.isMainThread() && !queue.hasPendingWork() && scripts->sendNow(script))
      return;
    // Waiting in the main queue, it counts against the bound of the page's connection.
    auto waiting =
        std::make_shared<WaitingScript>(scripts ? scripts->waitingBytes() : nullptr, script.size());
    queue.post([webView = std::move(webView), script = std::move(script),
                scripts = std::move(scripts), waiting = std::move(waiting)] {
      waiting->handOver();
      auto view = webView.lock();
      if (!view) return;
      if (scripts)
        scripts->evaluate(*view, script);
      else
        view->evaluateScript(script);
    });
  } catch (const std::exception& failure) {
    log::error("%s%s [Line %d] ", failure.what(),
               "+[UtilTool EvalJsWithWebView:callbackFunc:paramsDic:]", __LINE__);
  }
}

std::string UtilTool::getFileSizeString(std::uint64_t size, bool si) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  const double step = si ? 1000.0 : 1024.0;
  double quotient = static_cast<double>(size) / step;
  size_t divisions = 1;
  while (quotient > step && divisions < std::size(kUnits)) {
    quotient /= step;
    ++divisions;
  }
  if (quotient < 0.1) quotient = 0.1;
  char text[64];
  std::snprintf(text, sizeof text, "%0.1f%s", quotient, kUnits[divisions - 1]);
  return text;
}

}  // namespace tavrin::bridge
