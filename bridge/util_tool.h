#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"
#include "bridge/value_conversion.h"
#include "platform/json.h"
#include "platform/main_queue.h"
#include "platform/web_view.h"

namespace tavrin::bridge {

// The stateless helpers that every reader of JSON dictionaries shares.
class UtilTool {
 public:
  UtilTool() = delete;

  // isContainKey:dictionary: — the dictionary holds an entry under exactly this key. No
  // dictionary, or a value that is no dictionary, gives false.
  static bool isContainKey(std::string_view key, const Json* dictionary);

  // The member under `key`, or none; `dictionary` may be any value.
  static const Json* member(const Json& dictionary, std::string_view key);

  // getDicFromJsonFile: — the file's top-level JSON object, or none when the file is missing,
  // is a folder, is not UTF-8 or JSON, or holds anything but an object.
  static std::optional<Json> getDicFromJsonFile(const std::filesystem::path& path);

  // The argument object of a bridge method: a text holding a JSON object gives its entries;
  // any other text, and none, give an empty object. An argument that is not text at all
  // cannot be parsed and throws ConversionError, a failure of the calling method.
  static Json argumentObject(const Argument& argument);
  static Json argumentObject(std::string_view text);

  // argumentsAsJSON: — the one-line JSON text of `value` (JSON null stands for none); in a
  // text that is not UTF-8 (a file name, most often) each bad byte becomes U+FFFD, and a value
  // the writer still cannot write gives "(null)".
  static std::string argumentsAsJSON(const Json& value);
  // argumentsAsJSON:withDebug: — the same; `debug` changes nothing.
  static std::string argumentsAsJSON(const Json& value, bool debug);

  // The script text of a callback: `callback` verbatim, then the JSON of `params` in
  // parentheses and a semicolon ("cb({\"success\":true});").
  static std::string callbackScript(std::string_view callback, const Json& params);

  // Any thread, returns at once. Posts the evaluation of the callback text to the main loop (or,
  // on the main thread when nothing posted waits, hands it to the page's connection at once);
  // it runs in the web view's main frame after the current bridge call has returned, in posting
  // order, and not at all when the callback is empty or the web view has gone away.
  static void postCallback(platform::MainQueue& queue, std::weak_ptr<platform::WebView> webView,
                           std::string_view callback, const Json& params,
                           std::shared_ptr<PageScripts> scripts = nullptr);
  static void postCallback(const BridgeObjectContext& context, std::string_view callback,
                           const Json& params) {
    postCallback(context.mainQueue(), context.webView, callback, params, context.scripts);
  }

  // getFileSizeString:withSi: — 1536 with steps of 1024 gives "1.5KB"; `si` takes steps of 1000.
  static std::string getFileSizeString(std::uint64_t size, bool si);
};

}  // namespace tavrin::bridge
