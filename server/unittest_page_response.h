#pragma once
#include <chrono>
#include <memory>
#include <mutex>

#include "server/delayed_queue.h"
#include "server/http_response.h"

namespace tavrin::server {

// The answer to "/unittest.html": its headers are held back for five seconds, then it sends an
// empty body. The wait runs on a delayed queue, not on the connection's thread. All state is
// kept under the object's own lock (its serial queue); every operation may be called from any
// thread.
class HTTPResponseTest : public HTTPResponse {
 public:
  static constexpr std::chrono::milliseconds kDelay{5000};

  // initWithConnection: — starts the delayed work on `delayedQueue`.
  static std::shared_ptr<HTTPResponseTest> initWithConnection(HTTPResponseListener* connection,
                                                              DelayedQueue& delayedQueue);

  std::string_view contentType() const override { return "text/html"; }
  uint64_t contentLength() const override { return 0; }
  uint64_t offset() const override { return 0; }
  void setOffset(uint64_t) override {}
  std::string_view readDataOfLength(size_t) override { return {}; }
  bool isDone() const override { return true; }
  bool delayResponseHeaders() const override;
  void connectionDidClose() override;

 private:
  explicit HTTPResponseTest(HTTPResponseListener* connection) : connection_(connection) {}
  void becomeReady();

  // Not owned; none once the connection has closed.
  HTTPResponseListener* connection_;
  mutable std::mutex responseQueue_;
  bool readyToSendResponseHeaders_ = false;
};

}  // namespace tavrin::server
