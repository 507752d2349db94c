#pragma once
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <utility>

#include "server/http_response.h"

namespace tavrin::server {

// A message body that Beast reads from an HTTPResponse: `length` bytes from `first`, in
// chunks as the response hands them out. Used by the connection's own loop thread alone.
struct ResponseBody {
  struct value_type {
    std::shared_ptr<HTTPResponse> source;
    uint64_t first = 0;
    uint64_t length = 0;
  };

  static uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body)
        : body_(body) {}

    void init(boost::beast::error_code& error) {
      error = {};
      if (body_.source) body_.source->setOffset(body_.first);
    }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& error);

   private:
    const value_type& body_;
    uint64_t sent_ = 0;
  };
};

}  // namespace tavrin::server
