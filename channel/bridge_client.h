#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "channel/bridge_protocol.h"
#include "channel/byte_buffer.h"
#include "channel/granted_files.h"
#include "channel/shared_channel.h"
#include "channel/wire_writer.h"
#include "platform/file_descriptor.h"

namespace tavrin::bridge {

// The web process's end of the bridge socket: blocking, one request and its answer at a time.
// Calls go through memory shared with the application where it offers some (see
// channel/shared_channel.h), everything else over the socket. Uses nothing but POSIX and Linux
// calls, so the extension compiles it in.
class BridgeClient {
 public:
  enum class Transport { Shared, Socket };
  // Connects and greets the application with the token; null when either fails. With
  // Transport::Shared it then asks for shared memory, and keeps to the socket without it.
  static std::unique_ptr<BridgeClient> connect(const std::string& socketPath,
                                               std::string_view token,
                                               Transport transport = chosenTransport());
  // Shared, unless TAVRIN_BRIDGE_TRANSPORT=socket.
  static Transport chosenTransport();
  bool usesSharedMemory() const { return shared_ != nullptr; }

  // Sends the frame in `request` and waits for the answer. The body views this client's
  // buffer until the next exchange. False when the connection has failed; it stays failed.
  bool exchange(const WireWriter& request, protocol::Kind& kind, std::string_view& body);
  // The same over the socket, with descriptor `fd` attached to the request.
  bool exchangeWithDescriptor(const WireWriter& request, int fd, protocol::Kind& kind,
                              std::string_view& body);
  // Sends frames that get no answer. False when the connection has failed.
  bool sendOneWay(const WireWriter& frames);
  bool isOpen() const { return socket_.valid(); }
  int fd() const { return socket_.get(); }

  // A script the application sent unasked, for the page's main frame.
  struct Evaluation {
    std::uint64_t pageId;
    std::string script;
    // The encoded slices of kept texts the script refers to, when there are any.
    std::string keptSlices;
  };
  // Reads, without waiting, what the application sent unasked; adds it to what arrived
  // during exchanges and hands all of it over in order. False when the connection failed.
  bool takeUnasked(std::vector<Evaluation>& out);
  // Where the file grants the application sends are kept as they are read; none drops them.
  void setGrantedFiles(GrantedFiles* granted) { granted_ = granted; }
  // Bytes after the answer can only be unasked frames, already read from the socket.
  bool hasUnasked() const { return unaskedSent_ || !unasked_.empty() || filled_ > frameLength_; }

 private:
  explicit BridgeClient(platform::FileDescriptor socket) : socket_(std::move(socket)) {}
  bool sendAll(std::string_view bytes);
  bool sendWithDescriptor(std::string_view bytes, int fd);
  bool share(std::chrono::nanoseconds spin);
  bool exchangeShared(const WireWriter& request, protocol::Kind& kind, std::string_view& body);
  // Reads from the socket until a whole answer is in, keeping the unasked frames before it.
  bool awaitSocketAnswer(protocol::Kind& kind, std::string_view& body);
  // Drops the answer handed out last from the input.
  void consumeAnswer();
  // Moves complete Evaluate frames at the front of the input to unasked_ and takes in the
  // Grant frames among them; answers whether the input is sound.
  bool keepUnasked();
  // Reads what the socket has; `flags` MSG_DONTWAIT returns at once when it has nothing.
  bool receive(int flags);
  // Reads with recvmsg and keeps up to two descriptors that come along.
  bool receiveDescriptors(std::vector<platform::FileDescriptor>& descriptors);
  bool fail();

  platform::FileDescriptor socket_;
  static constexpr size_t kKeptBuffer = 256 * 1024;

  ByteBuffer input_;
  size_t filled_ = 0;
  size_t frameLength_ = 0;
  size_t lastFrame_ = 0;
  std::vector<Evaluation> unasked_;
  GrantedFiles* granted_ = nullptr;
  std::unique_ptr<SharedChannelClient> shared_;
  // One-way frames went over the socket since the last shared request.
  bool oneWaySent_ = false;
  // The application sent scripts over the socket during the last shared exchange.
  bool unaskedSent_ = false;
};

}  // namespace tavrin::bridge
