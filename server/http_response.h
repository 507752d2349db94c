#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrin::server {

// The side of a connection that an asynchronous response reports to. Any thread.
class HTTPResponseListener {
 public:
  virtual void responseHasAvailableData() = 0;

 protected:
  ~HTTPResponseListener() = default;
};

// What a connection sends for one request. The server asks for the headers once
// delayResponseHeaders() turns false, then reads the body from the offsets it needs (a range
// request starts in the middle). Except where a subclass says otherwise, a response is used by
// its connection's thread alone.
class HTTPResponse {
 public:
  virtual ~HTTPResponse() = default;

  virtual std::string_view contentType() const = 0;
  virtual uint64_t contentLength() const = 0;
  virtual uint64_t offset() const = 0;
  virtual void setOffset(uint64_t offset) = 0;
  // Up to `length` bytes from the offset, which then moves past them; empty at the end or when
  // the body cannot be read. The bytes stay valid until the next call.
  virtual std::string_view readDataOfLength(size_t length) = 0;
  virtual bool isDone() const = 0;

  virtual bool delayResponseHeaders() const { return false; }
  // An open file that holds the body as it stands, from which the server may send it without
  // reading it first (sendfile); -1 when the body comes from readDataOfLength alone.
  virtual int bodyFileDescriptor() const { return -1; }
  // The connection is going away: the response must not report to it any more.
  virtual void connectionDidClose() {}
};

}  // namespace tavrin::server
