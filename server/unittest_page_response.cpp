#include "server/unittest_page_response.h"

namespace tavrin::server {

std::shared_ptr<HTTPResponseTest> HTTPResponseTest::initWithConnection(
    HTTPResponseListener* connection, DelayedQueue& delayedQueue) {
  std::shared_ptr<HTTPResponseTest> response(new HTTPResponseTest(connection));
  // The delayed work keeps the object alive until it has run, so it never reaches a freed one.
  delayedQueue.postAfter(kDelay, [response] { response->becomeReady(); });
  return response;
}

void HTTPResponseTest::becomeReady() {
  std::lock_guard lock(responseQueue_);
  readyToSendResponseHeaders_ = true;
  if (connection_) connection_->responseHasAvailableData();
}

bool HTTPResponseTest::delayResponseHeaders() const {
  std::lock_guard lock(responseQueue_);
  return !readyToSendResponseHeaders_;
}

void HTTPResponseTest::connectionDidClose() {
  std::lock_guard lock(responseQueue_);
  connection_ = nullptr;
}

}  // namespace tavrin::server
