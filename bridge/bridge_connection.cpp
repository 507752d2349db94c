#include "bridge/bridge_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "channel/wire_reader.h"
#include "platform/log.h"

namespace tavrin::bridge {

namespace {
constexpr size_t kReadChunk = 256 * 1024;

// Frames the peer gets no answer to; every other frame is a request.
bool isOneWay(protocol::Kind kind) {
  return kind == protocol::Kind::Release || kind == protocol::Kind::Console ||
         kind == protocol::Kind::Unkept;
}

constexpr const char* kTooMuchQueued =
    "the native bridge holds more for this page than it has read; try again later";

// Compares without an early exit, so the time taken tells nothing about the token.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}
}  // namespace

class BridgeConnection::Handling {
 public:
  explicit Handling(BridgeConnection& connection) : connection_(connection) {
    connection_.handling_ = true;
  }
  ~Handling() {
    connection_.handling_ = false;
    connection_.resume();
  }
  Handling(const Handling&) = delete;
  Handling& operator=(const Handling&) = delete;

 private:
  BridgeConnection& connection_;
};

BridgeConnection::BridgeConnection(platform::FileDescriptor socket, platform::MainQueue& queue,
                                   BridgePages& pages, const OriginPolicy& policy,
                                   const std::vector<std::string>& tokens, Closed closed,
                                   BridgeLimits limits)
    : socket_(std::move(socket)),
      queue_(queue),
      dispatcher_(pages, policy),
      tokens_(tokens),
      closed_(std::move(closed)),
      limits_(limits) {}

BridgeConnection::~BridgeConnection() {
  doorbellWatch_.reset();
  ringTimer_.reset();
  handshakeTimer_.reset();
  waitTimer_.reset();
  readWatch_.reset();
  writeWatch_.reset();
}

void BridgeConnection::start() {
  std::weak_ptr<BridgeConnection> weak = weak_from_this();
  dispatcher_.setScriptSink(weak);
  watchSocket();
  handshakeTimer_ = std::make_unique<platform::LoopTimer>(queue_, [weak] {
    auto self = weak.lock();
    if (!self || self->greeted_) return;
    log::warning("bridge: dropped a connection that sent no token in time");
    self->close();
  });
  handshakeTimer_->arm(kHandshakeTimeout);
}

std::optional<std::uint32_t> BridgeConnection::announcedLength() const {
  if (inputEnd_ - inputBegin_ < 4) return std::nullopt;
  std::uint32_t frame = 0;
  for (int i = 0; i < 4; ++i)
    frame |= static_cast<std::uint32_t>(static_cast<unsigned char>(input_.data()[inputBegin_ + i]))
             << (8 * i);
  return frame;
}

int BridgeConnection::receiveSome() {
  size_t wanted = greeted_ ? kReadChunk : kMaxHandshakeFrame + 4;
  if (auto frame = announcedLength(); frame && greeted_) {
    auto length = WireReader::completeFrame(
        std::string_view(input_.data() + inputBegin_, inputEnd_ - inputBegin_));
    if (length && *length == 0) {
      size_t missing = 4 + static_cast<size_t>(*frame) - (inputEnd_ - inputBegin_);
      if (missing > wanted) wanted = missing;
    }
  }
  if (input_.size() - inputEnd_ < wanted) input_.resize(inputEnd_ + wanted);
  // A decoded call brings a descriptor along; the dispatcher keeps it for that frame.
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
  iovec part{input_.data() + inputEnd_, input_.size() - inputEnd_};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = ::recvmsg(socket_.get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  for (cmsghdr* each = CMSG_FIRSTHDR(&message); got > 0 && each;
       each = CMSG_NXTHDR(&message, each)) {
    if (each->cmsg_level != SOL_SOCKET || each->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (each->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(each) + i * sizeof fd, sizeof fd);
      dispatcher_.receivedDescriptor(platform::FileDescriptor(fd));
    }
  }
  if (got == 0) return -1;
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
  inputEnd_ += static_cast<size_t>(got);
  return 1;
}

void BridgeConnection::watchSocket() {
  std::weak_ptr<BridgeConnection> weak = weak_from_this();
  readWatch_ = queue_.watchReadable(socket_.get(), [weak] {
    if (auto self = weak.lock()) self->readable();
  });
}

void BridgeConnection::watchDoorbell() {
  std::weak_ptr<BridgeConnection> weak = weak_from_this();
  doorbellWatch_ = queue_.watchReadable(channel_->doorbellFd(), [weak] {
    if (auto self = weak.lock()) self->doorbell();
  });
}

void BridgeConnection::resume() {
  if (!socket_.valid()) return;
  if (!readWatch_ && !waitingSince_ && !heldBack_) watchSocket();
  if (channel_ && !doorbellWatch_) watchDoorbell();
  if (waitingSince_ && waitTimer_) waitTimer_->arm(std::chrono::milliseconds(10));
  postResume();
}

void BridgeConnection::readable() {
  auto keep = shared_from_this();
  if (!socket_.valid()) return;
  // Inside the nested loop of a frame being handled: the socket is read once it is answered.
  if (handling_) return readWatch_.reset();
  Handling handling(*this);
  int got = receiveSome();
  if (got < 0) return close();
  if (got == 0) return;
  if (!handleFrames()) return close();
  flush();
}

bool BridgeConnection::drainSocket() {
  // A frame waiting for its page's token or for the peer to read holds back everything after
  // it.
  while (!waitingSince_ && !heldBack_) {
    int got = receiveSome();
    if (got < 0) return false;
    if (got == 0) break;
    if (!handleFrames()) return false;
  }
  flush();
  return socket_.valid();
}

void BridgeConnection::share(std::string_view body) {
  auto host = channel_ ? nullptr : SharedChannelHost::create();
  if (!host) {
    if (!channel_)
      log::warning("bridge: cannot share memory with a web process (%s); its calls use the socket",
                   std::strerror(errno));
    reply_.begin(protocol::Kind::Failure);
    reply_.text("no shared memory");
    reply_.end();
    return;
  }
  channel_ = std::move(host);
  WireReader in(body);
  std::uint32_t flags = body.size() >= 4 ? in.u32() : 0;
  ring_ = (flags & protocol::kShareUnasked) != 0;
  // The large answers' memfd goes after the ring's bell, so only along with it. The answers
  // are written where the web process reads them.
  if (ring_ && (flags & protocol::kShareLargeAnswers)) {
    if (auto storage = channel_->offerLargeAnswers())
      sharedReply_.useStorage(std::move(storage));
    else
      log::warning("bridge: cannot share memory for large answers (%s); they use the socket",
                   std::strerror(errno));
  }
  reply_.begin(protocol::Kind::Shared);
  reply_.end();
  descriptorsPending_ = true;
  watchDoorbell();
}

void BridgeConnection::doorbell() {
  auto keep = shared_from_this();
  // Kept mapped while the call runs, also when a nested loop closes the connection meanwhile.
  std::shared_ptr<SharedChannelHost> channel = channel_;
  if (!socket_.valid() || !channel) return;
  // Rung inside the nested loop of a frame being handled: the request is taken once that
  // frame is answered, as the doorbell stays rung.
  if (handling_) return doorbellWatch_.reset();
  bool socketFramesFirst = false;
  SharedChannelHost::Take take = channel->takeRequest(sharedRequest_, socketFramesFirst);
  if (take == SharedChannelHost::Take::Nothing) return;
  // The caller's next request often comes before this returns to the loop (on one core the
  // answer's wake hands the processor to the caller, which calls again): it is served here,
  // without a round of the main loop and without rings, for a bounded time.
  auto until = std::chrono::steady_clock::now() + kBackToBack;
  channel->startServing();
  for (;;) {
    if (take == SharedChannelHost::Take::Broken) {
      log::warning("bridge: dropped a web process that wrote nonsense into its shared memory");
      return close();
    }
    if (!serveShared(*channel, socketFramesFirst)) return;
    if (!mayServeNext(*channel, until)) break;
    take = channel->takeUnrung(sharedRequest_, socketFramesFirst);
    if (take == SharedChannelHost::Take::Nothing && channel->yieldToWokenPeer())
      take = channel->takeUnrung(sharedRequest_, socketFramesFirst);
    if (take != SharedChannelHost::Take::Nothing) {
      noteBackToBack();
      continue;
    }
    // The caller rings the next request unless it saw the serving still on.
    if (!channel->stopServing()) return;
    channel->startServing();
    take = channel->takeUnrung(sharedRequest_, socketFramesFirst);
  }
  if (channel->stopServing()) channel->ringDoorbell();
}

bool BridgeConnection::serveShared(SharedChannelHost& channel, bool socketFramesFirst) {
  Handling handling(*this);
  if (socketFramesFirst && !drainSocket()) {
    close();
    return false;
  }
  answeringShared_ = true;
  bool sound = handleSharedRequest(sharedRequest_.view());
  answeringShared_ = false;
  if (!sound) {
    log::warning("bridge: dropped a web process that sent a malformed shared request");
    close();
    return false;
  }
  if (!socket_.valid()) return false;
  if (!channel.answer(sharedReply_.bytes())) {
    // Too large for the region: it follows whatever the socket already carries.
    output_.append(sharedReply_.bytes().data(), sharedReply_.size());
    sendQueued();
  }
  sharedReply_.reset();
  return socket_.valid();
}

void BridgeConnection::noteBackToBack() {
  if (servedBackToBack_) return;
  servedBackToBack_ = true;
  log::system("bridge: a web process's calls are served back to back");
}

bool BridgeConnection::mayServeNext(const SharedChannelHost& channel,
                                    std::chrono::steady_clock::time_point until) {
  // Work posted to the main queue, and the connection's own waits, keep their turn.
  if (!socket_.valid() || channel_.get() != &channel || heldBack_ || waitingSince_ ||
      queue_.hasPendingWork())
    return false;
  return std::chrono::steady_clock::now() < until;
}

bool BridgeConnection::handleSharedRequest(std::string_view frames) {
  bool first = true;
  while (!frames.empty()) {
    auto length = WireReader::completeFrame(frames);
    if (!length || *length == 0) return false;
    auto kind = static_cast<protocol::Kind>(static_cast<unsigned char>(frames[4]));
    bool allowed = first ? kind == protocol::Kind::Call || kind == protocol::Kind::GetField ||
                               kind == protocol::Kind::SetField
                         : kind == protocol::Kind::Release || kind == protocol::Kind::Console;
    if (!allowed) return false;
    if (!first || !refuseShared(kind))
      dispatcher_.handle(kind,
                         frames.substr(protocol::kHeaderSize, *length - protocol::kHeaderSize),
                         sharedReply_);
    frames.remove_prefix(*length);
    first = false;
  }
  return !first;
}

bool BridgeConnection::handleFrames() {
  for (;;) {
    std::string_view pending(input_.data() + inputBegin_, inputEnd_ - inputBegin_);
    auto length = WireReader::completeFrame(pending);
    if (!length) return false;
    if (!greeted_ && announcedLength().value_or(0) > kMaxHandshakeFrame) {
      log::warning(
          "bridge: refused a connection that announced a frame of %u bytes before its token",
          *announcedLength());
      return false;
    }
    if (*length == 0) break;
    auto kind = static_cast<protocol::Kind>(static_cast<unsigned char>(pending[4]));
    std::string_view body = pending.substr(protocol::kHeaderSize, *length - protocol::kHeaderSize);
    if (mustWait(kind, body) || mustHoldBack(kind)) return true;
    if (!handleFrame(kind, body)) return false;
    inputBegin_ += *length;
    lastFrame_ = *length;
    // Closed by the frame, or while its nested loop ran: what follows is not handled.
    if (!socket_.valid()) return true;
  }
  if (inputBegin_ == inputEnd_) {
    inputBegin_ = inputEnd_ = 0;
    // A large argument's buffer is kept while large arguments follow each other, and given
    // back once a small one comes.
    if (input_.size() > 4 * kReadChunk && lastFrame_ < kReadChunk) input_.release();
  } else if (inputBegin_ > 0) {
    std::memmove(input_.data(), input_.data() + inputBegin_, inputEnd_ - inputBegin_);
    inputEnd_ -= inputBegin_;
    inputBegin_ = 0;
  }
  return true;
}

bool BridgeConnection::mustWait(protocol::Kind kind, std::string_view body) {
  if (!greeted_ || !dispatcher_.waitsForPageToken(kind, body)) {
    waitingSince_.reset();
    return false;
  }
  auto now = std::chrono::steady_clock::now();
  if (!waitingSince_) waitingSince_ = now;
  if (now - *waitingSince_ >= kPageTokenWait) {
    // Answered now: refused, as the page is not this process's.
    waitingSince_.reset();
    return false;
  }
  // Nothing more is read until the frame is answered, so what waits stays one frame.
  readWatch_.reset();
  if (!waitTimer_) {
    std::weak_ptr<BridgeConnection> weak = weak_from_this();
    waitTimer_ = std::make_unique<platform::LoopTimer>(queue_, [weak] {
      if (auto self = weak.lock()) self->retryWaiting();
    });
  }
  waitTimer_->arm(std::chrono::milliseconds(10));
  return true;
}

void BridgeConnection::retryWaiting() {
  auto keep = shared_from_this();
  if (!socket_.valid()) return;
  // Retried once the frame being handled is answered.
  if (handling_) return;
  Handling handling(*this);
  if (!handleFrames()) return close();
  flush();
}

bool BridgeConnection::mustHoldBack(protocol::Kind kind) {
  if (!greeted_ || isOneWay(kind) || queuedBytes() <= limits_.mostQueued) return false;
  // Nothing more is read until the peer has read enough; resumeHeldBack goes on from here.
  heldBack_ = true;
  readWatch_.reset();
  return true;
}

void BridgeConnection::postResume() {
  if (!heldBack_ || resumePosted_) return;
  if (queuedBytes() > limits_.mostQueued) {
    // Once the socket's queue is sent, only the peer's reading of the ring can free room.
    if (ring_ && outputSent_ == output_.size()) recheckRing();
    return;
  }
  resumePosted_ = true;
  std::weak_ptr<BridgeConnection> weak = weak_from_this();
  queue_.post([weak] {
    if (auto self = weak.lock()) self->resumeHeldBack();
  });
}

void BridgeConnection::recheckRing() {
  if (!ringTimer_) {
    std::weak_ptr<BridgeConnection> weak = weak_from_this();
    ringTimer_ = std::make_unique<platform::LoopTimer>(queue_, [weak] {
      if (auto self = weak.lock()) self->postResume();
    });
  }
  ringTimer_->arm(std::chrono::milliseconds(5));
}

void BridgeConnection::resumeHeldBack() {
  auto keep = shared_from_this();
  resumePosted_ = false;
  // While a frame is handled, its end posts this again.
  if (!socket_.valid() || !heldBack_ || handling_ || queuedBytes() > limits_.mostQueued) return;
  heldBack_ = false;
  Handling handling(*this);
  if (!handleFrames()) return close();
  flush();
}

bool BridgeConnection::refuseShared(protocol::Kind kind) {
  if (isOneWay(kind) || queuedBytes() <= limits_.mostQueued) {
    refusing_ = false;
    return false;
  }
  if (!refusing_)
    log::system("bridge: a web process has %zu MiB unread; its calls fail until it reads",
                queuedBytes() >> 20);
  refusing_ = true;
  BridgeDispatcher::failure(kTooMuchQueued, sharedReply_);
  return true;
}

bool BridgeConnection::handleFrame(protocol::Kind kind, std::string_view body) {
  if (!greeted_) {
    WireReader in(body);
    std::uint32_t version = in.u32();
    std::string_view token = in.text();
    const std::string* presented = nullptr;
    for (const std::string& each : tokens_)
      if (sameSecret(token, each)) presented = &each;
    if (kind != protocol::Kind::Hello || !in.ok() || version != protocol::kVersion || !presented) {
      log::warning("bridge: refused a web process that did not present this launch's token");
      return false;
    }
    dispatcher_.setToken(*presented);
    greeted_ = true;
    handshakeTimer_.reset();
    reply_.begin(protocol::Kind::Welcome);
    reply_.end();
    return true;
  }
  if (kind == protocol::Kind::Share) {
    share(body);
    return true;
  }
  dispatcher_.handle(kind, body, reply_);
  if (platform::FileDescriptor fd = dispatcher_.takeOutgoingDescriptor(); fd.valid())
    outgoing_ = std::move(fd);
  return true;
}

bool BridgeConnection::sendWithDescriptors() {
  descriptorsPending_ = false;
  int descriptors[4] = {channel_->memoryFd(), channel_->doorbellFd(), channel_->bellFd(),
                        channel_->largeAnswerFd()};
  size_t count = ring_ ? 3 : 2;
  if (ring_ && descriptors[3] >= 0) count = 4;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof descriptors)] = {};
  iovec bytes{const_cast<char*>(reply_.bytes().data()), reply_.size()};
  msghdr message{};
  message.msg_iov = &bytes;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(count * sizeof(int));
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(count * sizeof(int));
  std::memcpy(CMSG_DATA(rights), descriptors, count * sizeof(int));
  ssize_t sent;
  do {
    sent = ::sendmsg(socket_.get(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // Right after the greeting the socket has room; without it the descriptors cannot go.
  if (sent <= 0) return false;
  size_t done = static_cast<size_t>(sent);
  if (done < reply_.size()) output_.append(reply_.bytes().data() + done, reply_.size() - done);
  reply_.reset();
  return true;
}

void BridgeConnection::flush() {
  if (!socket_.valid()) return;
  if (descriptorsPending_ && output_.size() == 0 && reply_.size() > 0) {
    if (!sendWithDescriptors()) return close();
  } else if (output_.size() == 0 && reply_.size() > 0 && !outgoing_.valid()) {
    // The usual case: the whole reply goes out in one send, without a copy.
    ssize_t sent =
        ::send(socket_.get(), reply_.bytes().data(), reply_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return close();
    size_t done = sent > 0 ? static_cast<size_t>(sent) : 0;
    if (done < reply_.size()) output_.append(reply_.bytes().data() + done, reply_.size() - done);
    reply_.reset();
  } else if (reply_.size() > 0) {
    output_.append(reply_.bytes().data(), reply_.size());
    reply_.reset();
  }
  sendQueued();
}

bool BridgeConnection::evaluate(std::uint64_t pageId, std::string_view script,
                                std::string_view keptSlices) {
  return sendUnasked(protocol::Kind::Evaluate, pageId, script, keptSlices);
}

bool BridgeConnection::grant(std::uint64_t pageId, std::string_view path) {
  return sendUnasked(protocol::Kind::Grant, pageId, path, {});
}

bool BridgeConnection::sendUnasked(protocol::Kind kind, std::uint64_t pageId, std::string_view text,
                                   std::string_view tail) {
  if (!socket_.valid()) return false;
  unasked_.reset();
  unasked_.begin(kind);
  unasked_.u64(pageId);
  unasked_.text(text);
  unasked_.raw(tail);
  unasked_.end();
  auto keep = shared_from_this();
  if (queuedBytes() + unasked_.size() > limits_.mostUnread) {
    log::system("bridge: dropped a web process that left %zu MiB unread", queuedBytes() >> 20);
    unasked_.reset();
    close();
    return false;
  }
  // Through the ring while it has room; the peer keeps the ring's and the socket's in order.
  if (ring_ && channel_->post(unasked_.bytes(), socketUnasked_, !answeringShared_)) return true;
  output_.append(unasked_.bytes().data(), unasked_.size());
  ++socketUnasked_;
  if (channel_) channel_->noteUnasked();
  sendQueued();
  return true;
}

ssize_t BridgeConnection::sendPart(const char* bytes, size_t size) {
  if (!outgoing_.valid()) return ::send(socket_.get(), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  // The descriptor goes with the first byte still to send, which is at or before the reply
  // that carries it: the peer, waiting for that reply, reads it.
  int fd = outgoing_.get();
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
  iovec part{const_cast<char*>(bytes), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof fd);
  std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  ssize_t sent = ::sendmsg(socket_.get(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent > 0) outgoing_.reset();
  return sent;
}

void BridgeConnection::sendQueued() {
  if (!socket_.valid()) return;
  while (outputSent_ < output_.size()) {
    ssize_t sent = sendPart(output_.data() + outputSent_, output_.size() - outputSent_);
    if (sent > 0) {
      outputSent_ += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    return close();
  }
  postResume();
  if (outputSent_ == output_.size()) {
    if (output_.capacity() > (1u << 20))
      output_.release();
    else
      output_.clear();
    outputSent_ = 0;
    writeWatch_.reset();
    return;
  }
  if (!writeWatch_) {
    std::weak_ptr<BridgeConnection> weak = weak_from_this();
    writeWatch_ = queue_.watchWritable(socket_.get(), [weak] {
      if (auto self = weak.lock()) self->writable();
    });
  }
}

void BridgeConnection::writable() {
  auto keep = shared_from_this();
  flush();
}

void BridgeConnection::close() {
  if (!socket_.valid()) return;
  doorbellWatch_.reset();
  channel_.reset();
  ring_ = false;
  ringTimer_.reset();
  handshakeTimer_.reset();
  waitTimer_.reset();
  readWatch_.reset();
  writeWatch_.reset();
  socket_.reset();
  if (closed_) closed_(*this);
}

}  // namespace tavrin::bridge
