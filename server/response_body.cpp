#include "server/response_body.h"

#include <algorithm>
#include <boost/system/errc.hpp>

namespace tavrin::server {

namespace {
// The most that one write takes from the response: a whole small file goes out with the
// headers in one write.
constexpr uint64_t kChunk = 256 * 1024;
}  // namespace

boost::optional<std::pair<ResponseBody::writer::const_buffers_type, bool>>
ResponseBody::writer::get(boost::beast::error_code& error) {
  error = {};
  if (sent_ >= body_.length) return boost::none;
  std::string_view data =
      body_.source->readDataOfLength(static_cast<size_t>(std::min(body_.length - sent_, kChunk)));
  if (data.empty()) {
    // The file got shorter than the length already announced: the connection must end.
    error = boost::system::errc::make_error_code(boost::system::errc::io_error);
    return boost::none;
  }
  sent_ += data.size();
  return std::make_pair(const_buffers_type(data.data(), data.size()), sent_ < body_.length);
}

}  // namespace tavrin::server
