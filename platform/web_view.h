#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::platform {

// The settings that every window's content view applies to the shared web preferences.
struct WebViewSettings {
  bool developerExtras = false;
  std::string applicationName = "Tavrin";
};

class WebView {
 public:
  // Answers whether the drop was taken; the drag source is told so.
  using DropHandler = std::function<bool(const std::vector<std::string>& items)>;
  using LoadFinishedHandler = std::function<void()>;

  virtual ~WebView() = default;

  virtual void applySettings(const WebViewSettings& settings) = 0;
  virtual void loadUri(const std::string& uri) = 0;
  virtual void reload() = 0;
  virtual std::string uri() const = 0;

  // Evaluates `script` in the main frame; its value is not used.
  virtual void evaluateScript(const std::string& script) = 0;

  // The id that the web process knows this view's page by.
  virtual std::uint64_t pageId() const = 0;

  // Files and links dropped on the view never reach the page: they arrive here, as a list of
  // paths or as the one URL text. A drag that started in this same view is refused earlier.
  virtual void setDropHandler(DropHandler handler) = 0;

  // Called whenever the main frame has finished loading.
  virtual void setLoadFinishedHandler(LoadFinishedHandler handler) = 0;

  // The bridge token that the web process showing this view's page announced through the
  // view's own page (so no other process can announce it); empty until it has. A replaced
  // web process announces its own.
  virtual std::string bridgeToken() const { return {}; }
};

}  // namespace tavrin::platform
