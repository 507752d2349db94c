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
  // Readable when the application put unasked frames into the shared ring; -1 without one.
  int bellFd() const { return shared_ ? shared_->bellFd() : -1; }

  // A script the application sent unasked, for the page's main frame.
  struct Evaluation {
    std::uint64_t pageId;
    std::string script;
    // The encoded slices of kept texts the script refers to, when there are any.
    std::string keptSlices;
  };
  // Reads, without waiting, what the application sent unasked, over the socket and through
  // the shared ring; adds it to what arrived during exchanges and hands all of it over in the
  // order it was sent. False when the connection failed.
  bool takeUnasked(std::vector<Evaluation>& out);
  // Where the file grants the application sends are kept as they are read; none drops them.
  void setGrantedFiles(GrantedFiles* granted) { granted_ = granted; }
  // Bytes after the answer can only be unasked frames, already read from the socket.
  bool hasUnasked() const {
    return unaskedSent_ || !unasked_.empty() || filled_ > frameLength_ ||
           (shared_ && shared_->ringHolds());
  }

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
  // Takes an unasked frame (Evaluate or Grant) as it would from the socket; false when it is
  // neither or unreadable.
  bool takeUnaskedFrame(std::string_view frame, std::uint32_t socketIndex);
  // Hands over the ring's entries in order with the socket's; false when the ring is unsound.
  bool takeFromRing(std::vector<Evaluation>& out);
  // Hands over the socket's evaluations sent before the socket's unasked frame `index`.
  void takeSocketUnasked(std::vector<Evaluation>& out, std::uint32_t before);
  // Reads what the socket has; `flags` MSG_DONTWAIT returns at once when it has nothing.
  bool receive(int flags);
  // Reads with recvmsg and keeps up to three descriptors that come along.
  bool receiveDescriptors(std::vector<platform::FileDescriptor>& descriptors);
  bool fail();

  platform::FileDescriptor socket_;
  static constexpr size_t kKeptBuffer = 256 * 1024;

  ByteBuffer input_;
  size_t filled_ = 0;
  size_t frameLength_ = 0;
  size_t lastFrame_ = 0;
  struct SocketEvaluation {
    std::uint32_t index;
    Evaluation evaluation;
  };
  std::vector<SocketEvaluation> unasked_;
  // Unasked frames read from the socket so far, the count ring entries refer to.
  std::uint32_t socketUnasked_ = 0;
  std::string ringFrame_;
  GrantedFiles* granted_ = nullptr;
  std::unique_ptr<SharedChannelClient> shared_;
  // One-way frames went over the socket since the last shared request.
  bool oneWaySent_ = false;
  // The application sent scripts over the socket during the last shared exchange.
  bool unaskedSent_ = false;
};

}  // namespace tavrin::bridge
