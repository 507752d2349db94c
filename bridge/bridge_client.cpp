#include "bridge/bridge_client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bridge/wire_reader.h"

namespace tavrin::bridge {

std::unique_ptr<BridgeClient> BridgeClient::connect(const std::string& socketPath,
                                                    std::string_view token) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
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
  return client;
}

bool BridgeClient::fail() {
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

bool BridgeClient::keepUnasked() {
  for (;;) {
    auto length = WireReader::completeFrame(std::string_view(input_.data(), filled_));
    if (!length) return false;
    if (*length == 0) return true;
    if (static_cast<protocol::Kind>(static_cast<unsigned char>(input_.data()[4])) !=
        protocol::Kind::Evaluate)
      return true;
    WireReader in(
        std::string_view(input_.data() + protocol::kHeaderSize, *length - protocol::kHeaderSize));
    std::uint64_t pageId = in.u64();
    std::string_view script = in.text();
    if (!in.ok()) return false;
    unasked_.push_back(Evaluation{pageId, std::string(script), std::string(in.rest())});
    std::memmove(input_.data(), input_.data() + *length, filled_ - *length);
    filled_ -= *length;
  }
}

bool BridgeClient::receive(int flags) {
  size_t wanted = filled_ + kKeptBuffer / 4;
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

bool BridgeClient::exchange(const WireWriter& request, protocol::Kind& kind,
                            std::string_view& body) {
  if (!socket_.valid()) return false;
  // The previous answer is used up; exactly one answer follows each request.
  if (frameLength_ > 0) {
    std::memmove(input_.data(), input_.data() + frameLength_, filled_ - frameLength_);
    filled_ -= frameLength_;
    frameLength_ = 0;
  }
  // The room of a large answer is kept while large ones follow each other.
  if (input_.size() > kKeptBuffer && filled_ == 0 && lastFrame_ < kKeptBuffer) input_.release();
  if (!sendAll(request.bytes())) return fail();
  for (;;) {
    // Callbacks that arrive while the call waits are kept for later: never run inside it.
    if (!keepUnasked()) return fail();
    auto length = WireReader::completeFrame(std::string_view(input_.data(), filled_));
    if (length && *length > 0) {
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
  return sendAll(frames.bytes()) || fail();
}

bool BridgeClient::takeUnasked(std::vector<Evaluation>& out) {
  if (!socket_.valid()) return false;
  if (frameLength_ > 0) {
    std::memmove(input_.data(), input_.data() + frameLength_, filled_ - frameLength_);
    filled_ -= frameLength_;
    frameLength_ = 0;
  }
  if (!receive(MSG_DONTWAIT) || !keepUnasked()) return fail();
  for (Evaluation& each : unasked_) out.push_back(std::move(each));
  unasked_.clear();
  return true;
}

}  // namespace tavrin::bridge
