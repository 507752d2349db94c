#include "server/http_session.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <chrono>
#include <span>
#include <string>

#include "server/byte_ranges.h"
#include "server/request_target.h"

namespace tavrin::server {

namespace http = boost::beast::http;
using boost::beast::error_code;

namespace {
// A kept-alive connection that sends no request for this long is closed, and so is one that
// takes longer than this to send one request or to take one chunk of a response.
constexpr std::chrono::seconds kIdleLimit{30};
// Request bodies are read and dropped; a larger one ends the connection.
constexpr uint64_t kBodyLimit = 8 * 1024 * 1024;
constexpr uint64_t kFileTurn = 1024 * 1024;

std::string contentRange(uint64_t first, uint64_t length, uint64_t total) {
  return "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" +
         std::to_string(total);
}
}  // namespace

HttpSession::HttpSession(Socket socket, const HTTPConnectionFactory& factory,
                         const HTTPServerConfig& config, const ServedHostNames& hostNames)
    : socket_(std::move(socket)),
      factory_(factory),
      config_(config),
      hostNames_(hostNames),
      deadlineTimer_(socket_.get_executor()) {
  boost::system::error_code ignored;
  socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  // The file bodies are sent by the session itself, which must not block.
  socket_.native_non_blocking(true, ignored);
}

HttpSession::~HttpSession() {
  // A held response must not report to a connection that is gone.
  if (held_) held_->connectionDidClose();
}

void HttpSession::readRequest() {
  parser_.emplace();
  parser_->body_limit(kBodyLimit);
  extendDeadline();
  http::async_read(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](error_code error, size_t) { self->onRequest(error); });
}

void HttpSession::onRequest(error_code error) {
  if (error == http::error::end_of_stream || error == boost::beast::error::timeout ||
      error == boost::asio::error::operation_aborted || error == boost::asio::error::eof ||
      error == boost::asio::error::connection_reset)
    return close();
  if (error) return sendFailure(error);
  respond(parser_->get());
}

void HttpSession::respond(const Request& request) {
  headRequest_ = request.method() == http::verb::head;
  if (refuseOtherHosts(request)) return;
  connection_ = factory_(config_);
  std::shared_ptr<HTTPResponse> response =
      connection_->httpResponseForMethod(request.method_string(), requestPath(request.target()));
  if (!response) {
    connection_.reset();
    return sendText(http::status::not_found, "Not Found", request.keep_alive());
  }
  if (response->delayResponseHeaders()) return holdUntilReady(std::move(response));
  answer(std::move(response));
}

// Answers a request that does not name this server, or names no host where it must, and ends
// the connection; false when the request is this server's.
bool HttpSession::refuseOtherHosts(const Request& request) {
  std::array<std::string_view, 2> hosts;
  size_t count = 0;
  for (auto [field, end] = request.equal_range(http::field::host); field != end && count < 2;
       ++field)
    hosts[count++] = field->value();
  switch (hostNames_.judgeRequest(request.version(), std::span(hosts.data(), count),
                                  request.target())) {
    case ServedHostNames::Verdict::Served:
      return false;
    case ServedHostNames::Verdict::Malformed:
      sendText(http::status::bad_request, "Bad Request", false);
      return true;
    case ServedHostNames::Verdict::OtherHost:
      sendText(http::status::misdirected_request, "Misdirected Request", false);
      return true;
  }
  return false;
}

void HttpSession::holdUntilReady(std::shared_ptr<HTTPResponse> response) {
  std::weak_ptr<HttpSession> weak = weak_from_this();
  connection_->setAvailableDataHandler([weak, executor = socket_.get_executor()] {
    boost::asio::post(executor, [weak] {
      if (auto self = weak.lock()) self->onHeadersReady();
    });
  });
  held_ = std::move(response);
  // The report may have come between the question above and the handler being set.
  if (!held_->delayResponseHeaders()) return onHeadersReady();
  suspendDeadline();
  // A client that hangs up meanwhile ends the session at once. When it sends its next request
  // instead, the watch ends and the session waits on.
  socket_.async_wait(
      boost::asio::socket_base::wait_read, [self = shared_from_this()](error_code error) {
        if (error || !self->held_) return;
        char byte;
        ssize_t got = ::recv(self->socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) self->close();
      });
}

void HttpSession::onHeadersReady() {
  if (!held_ || held_->delayResponseHeaders()) return;
  std::shared_ptr<HTTPResponse> response = std::move(held_);
  answer(std::move(response));
}

void HttpSession::answer(std::shared_ptr<HTTPResponse> response) {
  // The connection object served this one request.
  response->connectionDidClose();
  connection_.reset();
  const Request& request = parser_->get();
  uint64_t total = response->contentLength();
  RangeChoice range;
  if (auto header = request.find(http::field::range); header != request.end())
    range = chooseRange(header->value(), total);
  if (range.kind == RangeChoice::Kind::Whole) range = {RangeChoice::Kind::Whole, 0, total};

  auto fill = [&](auto& message) {
    message = {};
    message.version(request.version());
    message.keep_alive(request.keep_alive());
    message.set(http::field::content_type, response->contentType());
    message.set(http::field::accept_ranges, "bytes");
    if (range.kind == RangeChoice::Kind::Unsatisfiable) {
      message.result(http::status::range_not_satisfiable);
      message.set(http::field::content_range, "bytes */" + std::to_string(total));
      range.length = 0;
    } else if (range.kind == RangeChoice::Kind::Partial) {
      message.result(http::status::partial_content);
      message.set(http::field::content_range, contentRange(range.first, range.length, total));
    } else {
      message.result(http::status::ok);
    }
    message.content_length(range.length);
  };
  if (headRequest_ || range.length == 0) {
    fill(headers_);
    if (!headRequest_) headers_.content_length(0);
    return send(headers_, headersWriter_);
  }
  // A file goes out with sendfile, which on loopback measured faster than reading it into
  // the body with pread (the other bodies' way) by a tenth or more on two cores.
  if (response->bodyFileDescriptor() >= 0) return sendWithFile(std::move(response), range, total);
  fill(reply_);
  reply_.body() = {std::move(response), range.first, range.length};
  send(reply_, replyWriter_);
}

// The header a file body gets, written as the serializer writes the same fields in the same
// order: every file request pays for it, and the serializer's buffer sequences cost more than
// the rest of the request's own work.
void HttpSession::writeFileHeader(const RangeChoice& range, uint64_t total) {
  const Request& request = parser_->get();
  unsigned version = request.version();
  keepAlive_ = request.keep_alive();
  http::status status =
      range.kind == RangeChoice::Kind::Partial ? http::status::partial_content : http::status::ok;
  std::string& text = headerText_;
  text.clear();
  text += "HTTP/";
  text += std::to_string(version / 10);
  text += '.';
  text += std::to_string(version % 10);
  text += ' ';
  text += std::to_string(static_cast<unsigned>(status));
  text += ' ';
  std::string_view reason = http::obsolete_reason(status);
  text.append(reason.data(), reason.size());
  text += "\r\n";
  if (version >= 11 && !keepAlive_) text += "Connection: close\r\n";
  if (version < 11 && keepAlive_) text += "Connection: keep-alive\r\n";
  text += "Content-Type: ";
  text += fileBody_->contentType();
  text += "\r\nAccept-Ranges: bytes\r\n";
  if (range.kind == RangeChoice::Kind::Partial)
    text += "Content-Range: " + contentRange(range.first, range.length, total) + "\r\n";
  text += "Content-Length: ";
  text += std::to_string(range.length);
  text += "\r\n\r\n";
}

void HttpSession::sendWithFile(std::shared_ptr<HTTPResponse> response, const RangeChoice& range,
                               uint64_t total) {
  fileBody_ = std::move(response);
  writeFileHeader(range, total);
  headerSent_ = 0;
  fileOffset_ = static_cast<off_t>(range.first);
  fileLeft_ = range.length;
  sendHeaderText();
}

// Sends the rest of the header text from this turn of the loop while the socket takes it, then
// the file's bytes. MSG_MORE: the header waits for the file's first bytes and leaves in one
// segment with them. (Reading a small file with pread and sending it with the header in one
// call measured dearer on loopback than this and sendfile.)
void HttpSession::sendHeaderText() {
  extendDeadline();
  while (headerSent_ < headerText_.size()) {
    ssize_t sent = ::send(socket_.native_handle(), headerText_.data() + headerSent_,
                          headerText_.size() - headerSent_, MSG_MORE | MSG_NOSIGNAL);
    if (sent > 0) {
      headerSent_ += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return waitUntilWritable(&HttpSession::sendHeaderText);
    return close();
  }
  sendFileChunks();
}

void HttpSession::waitUntilWritable(void (HttpSession::*resume)()) {
  extendDeadline();
  socket_.async_wait(boost::asio::socket_base::wait_write,
                     [self = shared_from_this(), resume](error_code error) {
                       if (error) return self->close();
                       ((*self).*resume)();
                     });
}

void HttpSession::sendFileChunks() {
  int socket = socket_.native_handle();
  int file = fileBody_->bodyFileDescriptor();
  // At most this much per turn of the loop, so that one large file does not hold up the
  // loop's other connections.
  uint64_t budget = kFileTurn;
  while (fileLeft_ > 0 && budget > 0) {
    ssize_t sent =
        ::sendfile(socket, file, &fileOffset_, static_cast<size_t>(std::min(fileLeft_, budget)));
    if (sent > 0) {
      fileLeft_ -= static_cast<uint64_t>(sent);
      budget -= std::min<uint64_t>(budget, static_cast<uint64_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return waitUntilWritable(&HttpSession::sendFileChunks);
    // A failure, or a file that got shorter than the length already announced.
    return close();
  }
  if (fileLeft_ > 0) {
    extendDeadline();
    boost::asio::post(socket_.get_executor(),
                      [self = shared_from_this()] { self->sendFileChunks(); });
    return;
  }
  fileBody_.reset();
  onSent(keepAlive_);
}

void HttpSession::sendText(http::status status, std::string_view text, bool keepAlive) {
  const Request& request = parser_->get();
  auto fill = [&](auto& message) {
    message = {};
    message.result(status);
    message.version(request.version() ? request.version() : 11);
    message.keep_alive(keepAlive);
    message.set(http::field::content_type, "text/plain");
    message.content_length(text.size());
  };
  if (headRequest_) {
    fill(headers_);
    return send(headers_, headersWriter_);
  }
  fill(text_);
  text_.body() = text;
  send(text_, textWriter_);
}

void HttpSession::sendFailure(error_code error) {
  headRequest_ = false;
  if (error == http::error::body_limit)
    return sendText(http::status::payload_too_large, "Payload Too Large", false);
  if (error == http::error::header_limit)
    return sendText(http::status::request_header_fields_too_large,
                    "Request Header Fields Too Large", false);
  sendText(http::status::bad_request, "Bad Request", false);
}

template <class Body>
void HttpSession::send(http::response<Body>& message,
                       std::optional<http::response_serializer<Body>>& serializer) {
  serializer.emplace(message);
  writeSome(*serializer);
}

template <class Body>
void HttpSession::writeSome(http::response_serializer<Body>& serializer) {
  extendDeadline();
  http::async_write_some(socket_, serializer,
                         [self = shared_from_this(), &serializer](error_code error, size_t) {
                           if (error) return self->close();
                           if (!serializer.is_done()) return self->writeSome(serializer);
                           self->onSent(serializer.get().keep_alive());
                         });
}

void HttpSession::onSent(bool keepAlive) {
  replyWriter_.reset();
  headersWriter_.reset();
  textWriter_.reset();
  reply_.body() = {};
  if (!keepAlive) return close();
  readRequest();
}

void HttpSession::close() {
  error_code ignored;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  socket_.close(ignored);
  deadlineTimer_.cancel();
}

void HttpSession::extendDeadline() {
  deadline_ = std::chrono::steady_clock::now() + kIdleLimit;
  watchDeadline();
}

// While a response holds its headers back, the connection waits as long as it takes.
void HttpSession::suspendDeadline() { deadline_ = std::chrono::steady_clock::time_point::max(); }

void HttpSession::watchDeadline() {
  if (deadlineWatched_ || deadline_ == std::chrono::steady_clock::time_point::max()) return;
  deadlineWatched_ = true;
  deadlineTimer_.expires_at(deadline_);
  std::weak_ptr<HttpSession> weak = weak_from_this();
  deadlineTimer_.async_wait([weak](error_code error) {
    auto self = weak.lock();
    if (!self) return;
    self->deadlineWatched_ = false;
    if (!error) self->onDeadline();
  });
}

void HttpSession::onDeadline() {
  if (!socket_.is_open()) return;
  if (std::chrono::steady_clock::now() >= deadline_) return close();
  watchDeadline();
}

}  // namespace tavrin::server
