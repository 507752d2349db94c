/*
 * Connects to the application over a Unix stream socket and exchanges framed requests and answers
 * with it, through a shared region for the calls that fit when one is set up. An exchange drops
 * the previous answer, sends, and waits for one answer, whose body is a view that the caller must
 * finish with before the next call. Frames that arrive unasked are sorted out on the way: grants
 * act at once, evaluations queue until takeUnasked() collects them. Unasked socket frames are
 * counted, so that ring entries can be merged with them in sending order.
 */
#include "channel/bridge_client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "channel/wire_reader.h"

namespace tavrin::bridge {

BridgeClient::Transport BridgeClient::chosenTransport() {
  const char* chosen = std::getenv("TAVRIN_BRIDGE_TRANSPORT");
  return chosen && std::string_view(chosen) == "socket" ? Transport::Socket : Transport::Shared;
}

std::unique_ptr<BridgeClient> BridgeClient::connect(const std::string& socketPath,
                                                    std::string_view token, Transport transport) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs a zero byte after it, which the zeroed address supplies: with a sun_path of 108
  // bytes, 107 characters fit and 108 are refused.
  if (socketPath.size() >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return nullptr;
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return nullptr;
  // Large arguments then go over in few steps; the kernel caps the size at its maximum.
  int sendBuffer = 4 << 20;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  std::unique_ptr<BridgeClient> client(new BridgeClient(std::move(socket)));
  WireWriter hello;
  hello.begin(protocol::Kind::Hello);
  hello.u32(protocol::kVersion);
  hello.text(token);
  hello.end();
  protocol::Kind kind;
  std::string_view body;
  if (!client->exchange(hello, kind, body) || kind != protocol::Kind::Welcome) return nullptr;
  if (transport == Transport::Shared && !client->share(SharedChannelClient::defaultSpin()))
    return nullptr;
  return client;
}

// False means that the connection failed; true does not mean that sharing is on, as shared_ stays
// empty without a usable region. The Welcome must be consumed first, since the loop takes the
// frame at the front of input_ as its answer.
bool BridgeClient::share(std::chrono::nanoseconds spin) {
  consumeAnswer();
  WireWriter request;
  request.begin(protocol::Kind::Share);
  request.u32(protocol::kShareUnasked);
  request.end();
  if (!sendAll(request.bytes())) return fail();
  std::vector<platform::FileDescriptor> descriptors;
  for (;;) {
    auto length = WireReader::completeFrame(std::string_view(input_.data(), filled_));
    if (!length) return fail();
    if (*length > 0) {
      frameLength_ = lastFrame_ = *length;
      break;
    }
    if (!receiveDescriptors(descriptors)) return fail();
  }
  // An application that cannot share answers Failure: the socket carries everything then.
  auto kind = static_cast<protocol::Kind>(static_cast<unsigned char>(input_.data()[4]));
  if (kind != protocol::Kind::Shared || descriptors.size() != 3) return true;
  auto region = SharedRegion::adopt(std::move(descriptors[0]));
  if (region)
    shared_ = std::make_unique<SharedChannelClient>(std::move(region), std::move(descriptors[1]),
                                                    std::move(descriptors[2]), spin);
  return true;
}

// Uses recvmsg because a plain recv would discard the descriptors that come with the bytes. They
// are appended, as the caller may need several reads before its frame is complete.
bool BridgeClient::receiveDescriptors(std::vector<platform::FileDescriptor>& descriptors) {
  if (input_.size() < filled_ + 4096) input_.resize(std::max(filled_ + 4096, kKeptBuffer));
  iovec room{input_.data() + filled_, input_.size() - filled_};
  alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &room;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(socket_.get(), &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  filled_ += static_cast<size_t>(got);
  for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each)) {
    if (each->cmsg_level != SOL_SOCKET || each->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header too: with a 16-byte header and 4-byte descriptors, three of them
    // give 28, and (28 - 16) / 4 = 3.
    size_t count = (each->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(each) + i * sizeof(int), sizeof fd);
      descriptors.emplace_back(fd);
    }
  }
  return true;
}

// Gives up both ways of talking, so that later exchanges stop at their valid() check. The constant
// false lets callers return it directly.
bool BridgeClient::fail() {
  shared_.reset();
  socket_.reset();
  return false;
}

bool BridgeClient::sendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// The bytes must not be empty, as on a stream socket a descriptor needs at least one byte to
// travel with. The peer gets its own duplicate, so fd stays the caller's to close.
bool BridgeClient::sendWithDescriptor(std::string_view bytes, int fd) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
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
  ssize_t sent;
  do {
    sent = ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // The descriptor went with the first byte; the rest goes as any frame does.
  return sent > 0 && sendAll(bytes.substr(static_cast<size_t>(sent)));
}

// Takes unasked frames off the front of input_ until a frame is incomplete or of another kind;
// that one is an answer and stays. False means a malformed frame.
bool BridgeClient::keepUnasked() {
  for (;;) {
    auto length = WireReader::completeFrame(std::string_view(input_.data(), filled_));
    if (!length) return false;
    if (*length == 0) return true;
    auto kind = static_cast<protocol::Kind>(static_cast<unsigned char>(input_.data()[4]));
    if (kind != protocol::Kind::Evaluate && kind != protocol::Kind::Grant) return true;
    // Grants are counted as well as evaluations. The index is the count before this frame, so the
    // first frame has index 0.
    if (!takeUnaskedFrame(std::string_view(input_.data(), *length), socketUnasked_++)) return false;
    std::memmove(input_.data(), input_.data() + *length, filled_ - *length);
    filled_ -= *length;
  }
}

// The texts are copied because the frame's bytes lie in a buffer that is reused. An Evaluate joins
// the end of unasked_ under the given index; a Grant takes effect at once, or is passed over when
// granted_ is null.
bool BridgeClient::takeUnaskedFrame(std::string_view frame, std::uint32_t socketIndex) {
  auto kind = static_cast<protocol::Kind>(static_cast<unsigned char>(frame[4]));
  WireReader in(frame.substr(protocol::kHeaderSize));
  std::uint64_t pageId = in.u64();
  std::string_view text = in.text();
  if (!in.ok()) return false;
  if (kind == protocol::Kind::Evaluate)
    unasked_.push_back(SocketEvaluation{
        socketIndex, Evaluation{pageId, std::string(text), std::string(in.rest())}});
  else if (kind != protocol::Kind::Grant)
    return false;
  else if (granted_)
    granted_->grant(pageId, text);
  return true;
}

namespace {
// Whether count `a` comes before `b`, on counters that wrap.
bool before(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }
}  // namespace

// Moves out the evaluations at the front whose index comes before limit. This holds across a wrap:
// index 0xFFFFFFFE against limit 1 gives a difference of -3, so it still comes before.
void BridgeClient::takeSocketUnasked(std::vector<Evaluation>& out, std::uint32_t limit) {
  size_t taken = 0;
  while (taken < unasked_.size() && before(unasked_[taken].index, limit))
    out.push_back(std::move(unasked_[taken++].evaluation));
  unasked_.erase(unasked_.begin(), unasked_.begin() + static_cast<std::ptrdiff_t>(taken));
}

// An entry with socketBefore 3 stays in the ring while socketUnasked_ is 2; once that is 3, the
// waiting evaluations with indexes up to 2 go out first, then the entry. Stopping early counts as
// success.
bool BridgeClient::takeFromRing(std::vector<Evaluation>& out) {
  shared_->quietBell();
  std::uint32_t socketBefore = 0;
  bool broken = false;
  while (shared_->peekUnasked(ringFrame_, socketBefore, broken)) {
    // The socket frames sent before this entry come first; it waits for them to arrive.
    if (before(socketUnasked_, socketBefore)) return true;
    takeSocketUnasked(out, socketBefore);
    size_t kept = unasked_.size();
    if (ringFrame_.size() < protocol::kHeaderSize || !takeUnaskedFrame(ringFrame_, socketBefore))
      return false;
    // An Evaluate entry has grown unasked_ by one, a Grant has not. The new evaluation goes
    // straight to out, past socket evaluations with later indexes that may stand before it in the
    // queue.
    if (unasked_.size() > kept) {
      out.push_back(std::move(unasked_.back().evaluation));
      unasked_.pop_back();
    }
    shared_->dropUnasked();
  }
  return !broken;
}

bool BridgeClient::receive(int flags) {
  size_t wanted = filled_ + kKeptBuffer / 4;
  // The first four bytes give the length of what follows, lowest byte first: 10 01 00 00 in hex is
  // 272, so the buffer gets room for at least 276 bytes at once.
  if (filled_ >= 4) {
    std::uint32_t frame = 0;
    for (int i = 0; i < 4; ++i)
      frame |= static_cast<std::uint32_t>(static_cast<unsigned char>(input_.data()[i])) << (8 * i);
    wanted = std::max(wanted, 4 + static_cast<size_t>(frame));
  }
  if (input_.size() < wanted) input_.resize(std::max(wanted, kKeptBuffer));
  for (;;) {
    ssize_t got = ::recv(socket_.get(), input_.data() + filled_, input_.size() - filled_, flags);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    filled_ += static_cast<size_t>(got);
    return true;
  }
}

// Moves the bytes received after the last answer to the front, which makes any body view into
// input_ void.
void BridgeClient::consumeAnswer() {
  if (frameLength_ == 0) return;
  std::memmove(input_.data(), input_.data() + frameLength_, filled_ - frameLength_);
  filled_ -= frameLength_;
  frameLength_ = 0;
}

namespace {
// Calls and field accesses, with the releases appended to them, may go through the region.
bool sharable(const WireWriter& request) {
  if (!SharedChannelClient::fits(request.bytes()) || request.size() < protocol::kHeaderSize)
    return false;
  auto kind = static_cast<protocol::Kind>(static_cast<unsigned char>(request.bytes()[4]));
  return kind == protocol::Kind::Call || kind == protocol::Kind::GetField ||
         kind == protocol::Kind::SetField;
}
}  // namespace

bool BridgeClient::exchange(const WireWriter& request, protocol::Kind& kind,
                            std::string_view& body) {
  if (!socket_.valid()) return false;
  // The previous answer is used up; exactly one answer follows each request.
  consumeAnswer();
  if (shared_ && sharable(request)) return exchangeShared(request, kind, body);
  // The room of a large answer is kept while large ones follow each other.
  if (input_.size() > kKeptBuffer && filled_ == 0 && lastFrame_ < kKeptBuffer) input_.release();
  if (!sendAll(request.bytes())) return fail();
  return awaitSocketAnswer(kind, body);
}

// Stays on the socket even when a region is shared, as the descriptor travels as socket control
// data.
bool BridgeClient::exchangeWithDescriptor(const WireWriter& request, int fd, protocol::Kind& kind,
                                          std::string_view& body) {
  if (!socket_.valid()) return false;
  consumeAnswer();
  if (!sendWithDescriptor(request.bytes(), fd)) return fail();
  return awaitSocketAnswer(kind, body);
}

bool BridgeClient::exchangeShared(const WireWriter& request, protocol::Kind& kind,
                                  std::string_view& body) {
  std::string_view answer;
  bool onSocket = false;
  if (!shared_->call(request.bytes(), oneWaySent_, socket_.get(), answer, onSocket)) return fail();
  // The flag told the channel that one-way frames went over the socket since the last shared call;
  // it is lowered only after a call that succeeded.
  oneWaySent_ = false;
  if (shared_->unaskedArrived()) unaskedSent_ = true;
  if (onSocket) return awaitSocketAnswer(kind, body);
  kind = static_cast<protocol::Kind>(static_cast<unsigned char>(answer[4]));
  body = answer.substr(protocol::kHeaderSize);
  return true;
}

bool BridgeClient::awaitSocketAnswer(protocol::Kind& kind, std::string_view& body) {
  for (;;) {
    // Callbacks that arrive while the call waits are kept for later: never run inside it.
    if (!keepUnasked()) return fail();
    auto length = WireReader::completeFrame(std::string_view(input_.data(), filled_));
    if (length && *length > 0) {
      // The length is kept so that the answer stays in place for the body view until
      // consumeAnswer() removes it.
      frameLength_ = lastFrame_ = *length;
      kind = static_cast<protocol::Kind>(static_cast<unsigned char>(input_.data()[4]));
      body =
          std::string_view(input_.data() + protocol::kHeaderSize, *length - protocol::kHeaderSize);
      return true;
    }
    if (!receive(0)) return fail();
  }
}

bool BridgeClient::sendOneWay(const WireWriter& frames) {
  if (!socket_.valid()) return false;
  oneWaySent_ = true;
  return sendAll(frames.bytes()) || fail();
}

// Collects what came unasked without blocking. The old answer must go first, or keepUnasked()
// would stop at it and miss the frames behind it. A partly received frame stays in input_ for a
// later call.
bool BridgeClient::takeUnasked(std::vector<Evaluation>& out) {
  if (!socket_.valid()) return false;
  consumeAnswer();
  unaskedSent_ = false;
  if (!receive(MSG_DONTWAIT) || !keepUnasked()) return fail();
  if (shared_ && shared_->bellFd() >= 0 && !takeFromRing(out)) return fail();
  // Every ring entry sent before these is visible by now: it was written before they were sent.
  takeSocketUnasked(out, socketUnasked_);
  return true;
}

}  // namespace tavrin::bridge
