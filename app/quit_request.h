#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/web_view.h"

namespace tavrin::app {

// A quit that the user asked for. Each page is asked in turn whether it may close (its
// beforeunload handlers run, and the user answers a page that asks to stay); `quit` runs once
// every page agreed. A page whose user chose to stay ends the request with nothing closed.
// The request keeps itself alive while a page's answer is awaited. Main thread.
class QuitRequest : public std::enable_shared_from_this<QuitRequest> {
 public:
  using Outcome = std::function<void(bool quitting)>;

  // Asks `pages` in their order; a page that has gone meanwhile is not asked. `outcome` hears
  // whether the application quits, after `quit` has run.
  static std::shared_ptr<QuitRequest> start(std::vector<std::weak_ptr<platform::WebView>> pages,
                                            std::function<void()> quit, Outcome outcome = {});

 private:
  QuitRequest(std::vector<std::weak_ptr<platform::WebView>> pages, std::function<void()> quit,
              Outcome outcome);
  void askNext();
  void finish(bool quitting);

  std::vector<std::weak_ptr<platform::WebView>> pages_;
  size_t next_ = 0;
  std::function<void()> quit_;
  Outcome outcome_;
};

}  // namespace tavrin::app
