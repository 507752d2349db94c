#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge_protocol.h"
#include "bridge/byte_buffer.h"
#include "bridge/wire_writer.h"
#include "platform/file_descriptor.h"

namespace tavrin::bridge {

// The web process's end of the bridge socket: blocking, one request and its answer at a time.
// Uses nothing but POSIX, so the extension compiles it in.
class BridgeClient {
 public:
  // Connects and greets the application with the token; null when either fails.
  static std::unique_ptr<BridgeClient> connect(const std::string& socketPath,
                                               std::string_view token);

  // Sends the frame in `request` and waits for the answer. The body views this client's
  // buffer until the next exchange. False when the connection has failed; it stays failed.
  bool exchange(const WireWriter& request, protocol::Kind& kind, std::string_view& body);
  bool isOpen() const { return socket_.valid(); }

 private:
  explicit BridgeClient(platform::FileDescriptor socket) : socket_(std::move(socket)) {}
  bool sendAll(std::string_view bytes);
  bool fail();

  platform::FileDescriptor socket_;
  static constexpr size_t kKeptBuffer = 256 * 1024;

  ByteBuffer input_;
  size_t filled_ = 0;
  size_t frameLength_ = 0;
};

}  // namespace tavrin::bridge
