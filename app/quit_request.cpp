/*
 * Walks through the pages one answer at a time: askNext() asks a page and returns, and the answer
 * either continues the walk or ends it through finish(). With no living page left, including an
 * empty list, the quit goes ahead at once.
 */
#include "app/quit_request.h"

#include <utility>

namespace tavrin::app {

std::shared_ptr<QuitRequest> QuitRequest::start(std::vector<std::weak_ptr<platform::WebView>> pages,
                                                std::function<void()> quit, Outcome outcome) {
  std::shared_ptr<QuitRequest> request(
      new QuitRequest(std::move(pages), std::move(quit), std::move(outcome)));
  request->askNext();
  return request;
}

QuitRequest::QuitRequest(std::vector<std::weak_ptr<platform::WebView>> pages,
                         std::function<void()> quit, Outcome outcome)
    : pages_(std::move(pages)), quit_(std::move(quit)), outcome_(std::move(outcome)) {}

void QuitRequest::askNext() {
  while (next_ < pages_.size()) {
    std::shared_ptr<platform::WebView> page = pages_[next_++].lock();
    if (!page) continue;
    // The captured shared pointer keeps the request alive until the answer arrives.
    page->askToClose([self = shared_from_this()](bool mayClose) {
      if (mayClose)
        self->askNext();
      else
        self->finish(false);
    });
    return;
  }
  finish(true);
}

void QuitRequest::finish(bool quitting) {
  if (quitting && quit_) quit_();
  if (outcome_) outcome_(quitting);
}

}  // namespace tavrin::app
