#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::bridge {

class WebViewDelegate;

// The script root objects of the application's web views, found by the page id that the web
// process knows its page by. Main thread.
class BridgePages {
 public:
  // Keeps a delegate listed while it lives.
  class Registration {
   public:
    Registration(BridgePages& pages, WebViewDelegate& delegate)
        : pages_(pages), delegate_(delegate) {}
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    BridgePages& pages_;
    WebViewDelegate& delegate_;
  };

  BridgePages() = default;
  BridgePages(const BridgePages&) = delete;
  BridgePages& operator=(const BridgePages&) = delete;

  [[nodiscard]] std::unique_ptr<Registration> add(WebViewDelegate& delegate);
  // The delegate whose web view has this page id now (a replaced web process may give the
  // view a new id), or null.
  WebViewDelegate* find(std::uint64_t pageId) const;
  size_t size() const { return delegates_.size(); }

 private:
  std::vector<WebViewDelegate*> delegates_;
};

}  // namespace tavrin::bridge
