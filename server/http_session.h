#pragma once
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "server/byte_ranges.h"
#include "server/http_connection.h"
#include "server/response_body.h"
#include "server/served_host_names.h"

namespace tavrin::server {

// One client connection of the server, served on one event loop: it reads each request, asks
// a connection object of the configured class for the response, and sends it, over and over
// while the client keeps the connection alive. A response that holds its headers back (the
// test response) costs no thread: the session waits for its report, watching meanwhile
// whether the client hangs up. Every member function runs on the session's loop.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // Bound to its loop's own executor type: no type-erased executor is copied per operation.
  using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp,
                                                  boost::asio::io_context::executor_type>;

  HttpSession(Socket socket, const HTTPConnectionFactory& factory, const HTTPServerConfig& config,
              const ServedHostNames& hostNames);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  void start() { readRequest(); }

 private:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;

  void readRequest();
  void onRequest(boost::beast::error_code error);
  void respond(const Request& request);
  bool refuseOtherHosts(const Request& request);
  void holdUntilReady(std::shared_ptr<HTTPResponse> response);
  void onHeadersReady();
  void answer(std::shared_ptr<HTTPResponse> response);
  void sendText(boost::beast::http::status status, std::string_view text, bool keepAlive);
  void sendFailure(boost::beast::error_code error);
  void sendWithFile(std::shared_ptr<HTTPResponse> response, const RangeChoice& range,
                    uint64_t total);
  void writeFileHeader(const RangeChoice& range, uint64_t total);
  void sendHeaderText();
  void sendFileChunks();
  void waitUntilWritable(void (HttpSession::*resume)());

  template <class Body>
  void send(boost::beast::http::response<Body>& message,
            std::optional<boost::beast::http::response_serializer<Body>>& serializer);
  template <class Body>
  void writeSome(boost::beast::http::response_serializer<Body>& serializer);
  void onSent(bool keepAlive);
  void close();

  void extendDeadline();
  void suspendDeadline();
  void watchDeadline();
  void onDeadline();

  using Timer =
      boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                        boost::asio::wait_traits<std::chrono::steady_clock>,
                                        boost::asio::io_context::executor_type>;

  Socket socket_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  const HTTPConnectionFactory& factory_;
  const HTTPServerConfig& config_;
  const ServedHostNames& hostNames_;
  std::unique_ptr<HTTPConnection> connection_;
  // The response whose headers are held back, while they are.
  std::shared_ptr<HTTPResponse> held_;
  bool headRequest_ = false;

  boost::beast::http::response<ResponseBody> reply_;
  std::optional<boost::beast::http::response_serializer<ResponseBody>> replyWriter_;
  boost::beast::http::response<boost::beast::http::empty_body> headers_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>>
      headersWriter_;
  boost::beast::http::response<boost::beast::http::string_body> text_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::string_body>>
      textWriter_;

  // A body sent from its file: the header text goes first, then the file's bytes.
  std::string headerText_;
  size_t headerSent_ = 0;
  std::shared_ptr<HTTPResponse> fileBody_;
  off_t fileOffset_ = 0;
  uint64_t fileLeft_ = 0;
  bool keepAlive_ = false;
  // The connection ends when this passes: it moves on with every request read and every part
  // of a response sent. The timer is set again only when it goes off early, not on every move.
  std::chrono::steady_clock::time_point deadline_;
  Timer deadlineTimer_;
  bool deadlineWatched_ = false;
};

}  // namespace tavrin::server
