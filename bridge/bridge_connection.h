#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge_dispatcher.h"
#include "channel/bridge_protocol.h"
#include "channel/byte_buffer.h"
#include "channel/shared_channel.h"
#include "channel/wire_writer.h"
#include "platform/file_descriptor.h"
#include "platform/loop_timer.h"
#include "platform/main_queue.h"

namespace tavrin::bridge {

// How much one connection keeps for its peer to read.
struct BridgeLimits {
  // A request that arrives while more than this waits for the peer to read (answers, script
  // callbacks and grants) is not served now. Through shared memory it fails as a script
  // error: its caller reads nothing while it waits. Over the socket it waits, with everything
  // after it, until the peer has read enough: a caller there reads while it waits. The largest
  // callbacks pages get (texts of tens of megabytes) fit a few times over; a flood of them that
  // the page cannot read within one script turn stops here.
  size_t mostQueued = size_t{64} << 20;
  // A frame sent unasked that would leave more than this unread ends the connection: the web
  // process no longer reads it. Its pages' callbacks then go through their web views.
  size_t mostUnread = protocol::kMaxFrame;
};

// One web process's socket, served on the main thread without ever waiting for the peer: the
// first frame must be a Hello with the launch's token; then each request is answered as it
// arrives. Replies that do not fit the socket at once are kept and sent when it can take them.
// A process that asks for it gets memory shared with this one for its calls, rung through a
// doorbell descriptor; what it writes there is copied out and checked before it is read.
//
// One frame is handled at a time: an operation may run a nested main loop (a modal panel), and
// what the peer sends or rings meanwhile waits, in order, until that frame is answered. What
// waits to be sent to the peer is bounded (BridgeLimits).
class BridgeConnection : public ScriptSink, public std::enable_shared_from_this<BridgeConnection> {
 public:
  using Closed = std::function<void(BridgeConnection&)>;

  BridgeConnection(platform::FileDescriptor socket, platform::MainQueue& queue, BridgePages& pages,
                   const OriginPolicy& policy, const std::vector<std::string>& tokens,
                   Closed closed, BridgeLimits limits = {});
  ~BridgeConnection();
  BridgeConnection(const BridgeConnection&) = delete;
  BridgeConnection& operator=(const BridgeConnection&) = delete;

  // Before the Hello, a frame may be no longer than a Hello needs, and the Hello must come
  // within this time; a connection that breaks either is dropped.
  static constexpr std::uint32_t kMaxHandshakeFrame = 4096;
  static constexpr std::chrono::milliseconds kHandshakeTimeout{3000};
  // An Install for a page whose view has not yet named this connection's token (the view
  // learns it through WebKit, which may deliver it after the Install) waits at most this long
  // before it is refused; the connection reads nothing else meanwhile.
  static constexpr std::chrono::milliseconds kPageTokenWait{3000};
  // How long one doorbell may serve shared calls back to back before the main loop has its
  // turn: the other sources wait at most this long.
  static constexpr std::chrono::microseconds kBackToBack{1000};

  // Starts watching the socket; call once the connection is owned by a shared pointer.
  void start();
  bool isOpen() const { return socket_.valid(); }
  bool isGreeted() const { return greeted_; }
  // Bytes that wait for the peer to read them: on their way to the socket, and in the ring.
  // Those posted for it that still wait in the main queue count from when they were posted.
  size_t queuedBytes() const {
    return reply_.size() + (output_.size() - outputSent_) + (ring_ ? channel_->unread() : 0) +
           waiting_->load(std::memory_order_relaxed);
  }

  // Sends a page's script callback; it reaches the page after any answer sent before it.
  bool evaluate(std::uint64_t pageId, std::string_view script,
                std::string_view keptSlices = {}) override;
  // Sends a file grant for the page, in order with the callbacks.
  bool grant(std::uint64_t pageId, std::string_view path) override;
  std::shared_ptr<std::atomic<size_t>> waitingBytes() override { return waiting_; }

 private:
  // Marks a frame being handled; when the last one is answered, the watches paused meanwhile
  // are made again.
  class Handling;

  void readable();
  // Reads what the socket has into the input: 1 when something came, 0 when nothing was
  // there, -1 when the connection must end.
  int receiveSome();
  // Handles the one-way frames the peer sent over the socket before its shared request.
  bool drainSocket();
  void share(std::string_view body);
  void doorbell();
  // Answers the shared request taken last; false once the connection has closed.
  bool serveShared(SharedChannelHost& channel, bool socketFramesFirst);
  void noteBackToBack();
  // Whether the next request may be looked for and served before returning to the loop.
  bool mayServeNext(const SharedChannelHost& channel, std::chrono::steady_clock::time_point until);
  // A shared request: one call or field access, then only releases and console messages.
  bool handleSharedRequest(std::string_view frames);
  // Sends the reply with the shared region's descriptors attached.
  bool sendWithDescriptors();
  // Sends some of `bytes` without waiting, with the outgoing descriptor when there is one.
  ssize_t sendPart(const char* bytes, size_t size);
  // The length that the frame at the start of the input announces, once its length field is in.
  std::optional<std::uint32_t> announcedLength() const;
  void writable();
  // Answers every complete frame in the input; false once the connection must end.
  bool handleFrames();
  bool handleFrame(protocol::Kind kind, std::string_view body);
  // True when the frame must wait for its page's token; arms the retry.
  bool mustWait(protocol::Kind kind, std::string_view body);
  void retryWaiting();
  // True when a request must wait until the peer has read what is queued for it.
  bool mustHoldBack(protocol::Kind kind);
  // Once the peer has read enough, handles the request held back at a later turn.
  void postResume();
  // Looks again soon whether the peer has read the ring, which tells the application nothing.
  void recheckRing();
  void resumeHeldBack();
  // A shared request is refused while too much waits; logs once for each such stretch.
  bool refuseShared(protocol::Kind kind);
  void watchSocket();
  void watchDoorbell();
  // Makes the watches that were paused while a frame was handled or held back.
  void resume();
  void flush();
  void sendQueued();
  // Queues a frame the peer did not ask for: a page id, a text and `tail` as it is.
  bool sendUnasked(protocol::Kind kind, std::uint64_t pageId, std::string_view text,
                   std::string_view tail);
  void close();

  platform::FileDescriptor socket_;
  platform::MainQueue& queue_;
  BridgeDispatcher dispatcher_;
  const std::vector<std::string>& tokens_;
  Closed closed_;
  BridgeLimits limits_;
  bool greeted_ = false;
  ByteBuffer input_;
  size_t inputBegin_ = 0;
  size_t inputEnd_ = 0;
  size_t lastFrame_ = 0;
  WireWriter reply_;
  WireWriter unasked_;
  WireWriter sharedReply_;
  ByteBuffer sharedRequest_;
  std::shared_ptr<SharedChannelHost> channel_;
  // The peer takes unasked frames through the region's ring.
  bool ring_ = false;
  // Unasked frames queued on the socket so far; each ring entry names the count before it.
  std::uint32_t socketUnasked_ = 0;
  std::unique_ptr<platform::LoopTimer> ringTimer_;
  bool descriptorsPending_ = false;
  // A descriptor the next send carries (a decoded call's file), once.
  platform::FileDescriptor outgoing_;
  std::unique_ptr<platform::FdWatch> doorbellWatch_;
  ByteBuffer output_;
  size_t outputSent_ = 0;
  std::unique_ptr<platform::FdWatch> readWatch_;
  std::unique_ptr<platform::FdWatch> writeWatch_;
  std::unique_ptr<platform::LoopTimer> handshakeTimer_;
  std::unique_ptr<platform::LoopTimer> waitTimer_;
  std::optional<std::chrono::steady_clock::time_point> waitingSince_;
  bool handling_ = false;
  // A shared request is being handled: its answer follows, after which the peer reads the
  // ring, so what is posted meanwhile needs no bell.
  bool answeringShared_ = false;
  // Bytes of scripts posted for this connection that wait in the main queue; any thread, and
  // a count apart, so that a thread never holds the connection itself.
  std::shared_ptr<std::atomic<size_t>> waiting_ = std::make_shared<std::atomic<size_t>>(0);
  bool heldBack_ = false;
  bool resumePosted_ = false;
  bool refusing_ = false;
  // A request was found without a ring or a round of the loop; logged the first time.
  bool servedBackToBack_ = false;
};

}  // namespace tavrin::bridge
