#pragma once
// Memory shared by the two ends of one bridge connection, for the requests and answers of
// synchronous calls. The application makes the region (a sealed memfd: neither end can shrink
// or grow it, so neither can make the other fault on it) and a doorbell (an eventfd) and hands
// both over the authenticated socket. A request is written into the request slot and rung; the
// application's main loop copies it out, answers into the answer slot and publishes the
// answer's sequence number, the futex word the web process waits on. The web process spins
// briefly on that word, then sleeps on it. While the application, having answered, looks for
// the next request itself (serving), a request needs no ring. A request that does not fit its
// slot goes over the socket; an answer that does not fit goes into a second memfd
// (channel/large_answer.h) where the web process asked for one, else over the socket.
// The frames the application sends unasked (script callbacks, grants) go through a ring in
// the same region, rung through a second eventfd (the bell) that the web process's loop
// watches, but for those sent while a request is answered, which the web process reads after
// the answer; each entry names how many unasked frames went over the socket before it, so the
// web process keeps the two in the order they were sent.
// Uses nothing but POSIX and Linux calls, so the extension compiles it in.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "channel/byte_buffer.h"
#include "channel/large_answer.h"
#include "platform/file_descriptor.h"

namespace tavrin::bridge {

// The start of the region. Each end writes its own cache line only.
struct SharedHeader {
  // Written by the web process.
  alignas(64) std::atomic<std::uint32_t> requestSequence;
  std::atomic<std::uint32_t> requestLength;
  // One-way frames went over the socket before this request: the application reads them first.
  std::atomic<std::uint32_t> socketFramesFirst;
  // The web process sleeps, or is about to, on answerSequence: the answer must wake it.
  std::atomic<std::uint32_t> sleeping;
  // Bytes of the ring the web process has read, counted from the start (wrapping).
  std::atomic<std::uint32_t> ringRead;
  // Written by the application.
  alignas(64) std::atomic<std::uint32_t> answerSequence;
  std::atomic<std::uint32_t> answerLength;
  // How many scripts the application has sent unasked over the socket.
  std::atomic<std::uint32_t> unaskedSent;
  // Bytes of the ring the application has written, counted from the start (wrapping).
  std::atomic<std::uint32_t> ringWritten;
  // The application serves calls back to back and looks for the next request itself: a
  // request written meanwhile needs no ring.
  std::atomic<std::uint32_t> serving;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// One mapping of the region; unmapped when it goes away.
class SharedRegion {
 public:
  static constexpr size_t kHeaderSize = 4096;
  static constexpr size_t kSlotSize = 256 * 1024;
  // Room for the unasked frames the web process has not yet read: an entry is a u32 count of
  // the unasked frames sent over the socket before it, then the frame as the socket carries it.
  static constexpr size_t kRingSize = 1024 * 1024;
  static constexpr size_t kRegionSize = kHeaderSize + 2 * kSlotSize + kRingSize;
  // The answer's length when the answer follows over the socket instead. A length larger than
  // the slot says the answer is in the large answers' memfd (channel/large_answer.h).
  static constexpr std::uint32_t kAnswerOnSocket = 0xffffffffu;

  // A new, sealed region; null (errno set) when the system cannot make one.
  static std::unique_ptr<SharedRegion> create();
  // Maps a region the application made; null unless it has the expected size and seals.
  static std::unique_ptr<SharedRegion> adopt(platform::FileDescriptor memory);
  ~SharedRegion();
  SharedRegion(const SharedRegion&) = delete;
  SharedRegion& operator=(const SharedRegion&) = delete;

  SharedHeader& header() { return *static_cast<SharedHeader*>(base_); }
  char* requestSlot() { return static_cast<char*>(base_) + kHeaderSize; }
  char* answerSlot() { return requestSlot() + kSlotSize; }
  char* ring() { return answerSlot() + kSlotSize; }
  int fd() const { return memory_.get(); }

 private:
  SharedRegion(platform::FileDescriptor memory, void* base)
      : memory_(std::move(memory)), base_(base) {}

  platform::FileDescriptor memory_;
  void* base_;
};

// The application's end: it never waits for the peer and trusts nothing it reads from the
// region, which the peer may change at any moment.
class SharedChannelHost {
 public:
  // Null (errno set) when the region or the doorbell cannot be made.
  static std::unique_ptr<SharedChannelHost> create();

  int memoryFd() const { return region_->fd(); }
  int doorbellFd() const { return doorbell_.get(); }
  int bellFd() const { return bell_.get(); }

  enum class Take { Nothing, Request, Broken };
  // After the doorbell rang: copies the new request out of the region into `into`. Broken
  // when the peer wrote what no sound client writes.
  Take takeRequest(ByteBuffer& into, bool& socketFramesFirst);
  // Copies out a request written while serving, without a ring; Nothing when none came.
  Take takeUnrung(ByteBuffer& into, bool& socketFramesFirst);
  // Tells the peer that requests are looked for without a ring, from before the first answer
  // until stopServing().
  void startServing();
  // Ends it; true when a request came meanwhile that no ring announced.
  bool stopServing();
  // On a single usable core, after an answer that woke the peer: gives it the processor once,
  // so its next request comes now instead of after this end has gone back to its loop. True
  // when it yielded.
  bool yieldToWokenPeer();
  // Rings the doorbell from this end, so the main loop takes a request left unrung.
  void ringDoorbell();
  // Publishes the answer to the request taken last: in the region when it fits (true), else
  // marked as following over the socket (false), which the caller then sends.
  bool answer(std::string_view frames);
  // A script went over the socket unasked.
  void noteUnasked();
  // Puts an unasked frame into the ring and rings the bell; false when the ring lacks the
  // room, and the frame must go over the socket. `socketBefore` counts the unasked frames
  // sent over the socket before this one. Without `ring` the bell stays silent, for a frame
  // posted while a shared request is answered: the peer reads the ring after each answer.
  bool post(std::string_view frame, std::uint32_t socketBefore, bool ring = true);
  // Bytes of the ring the peer has not read yet; all of it when the peer's count is nonsense.
  size_t unread() const;
  // Makes the memfd for answers larger than the slot; answer() puts them there from then on,
  // and a writer that writes its answers straight into it spares the copy. Null (errno set)
  // when it cannot be made: they go over the socket then.
  std::shared_ptr<GrowingStorage> offerLargeAnswers();
  // The read-only descriptor of it to hand over when large answers are offered, else -1.
  int largeAnswerFd() const { return large_ ? large_->peerFd() : -1; }

 private:
  SharedChannelHost(std::unique_ptr<SharedRegion> region, platform::FileDescriptor doorbell,
                    platform::FileDescriptor bell)
      : region_(std::move(region)), doorbell_(std::move(doorbell)), bell_(std::move(bell)) {}
  void publish(std::uint32_t length);

  std::unique_ptr<SharedRegion> region_;
  platform::FileDescriptor doorbell_;
  platform::FileDescriptor bell_;
  std::shared_ptr<LargeAnswer> large_;
  std::uint32_t taken_ = 0;
  std::uint32_t written_ = 0;
  bool oneCore_ = false;
  bool wokePeer_ = false;
};

// The web process's end: one request at a time, the caller blocked until its answer.
class SharedChannelClient {
 public:
  SharedChannelClient(std::unique_ptr<SharedRegion> region, platform::FileDescriptor doorbell,
                      platform::FileDescriptor bell, std::chrono::nanoseconds spin)
      : region_(std::move(region)),
        doorbell_(std::move(doorbell)),
        bell_(std::move(bell)),
        spin_(spin) {}

  static bool fits(std::string_view frames) { return frames.size() <= SharedRegion::kSlotSize; }
  // Writes the request, rings and waits for the answer: a view into the answer slot, valid
  // until the next call, or empty with `onSocket` set when the answer follows over the socket.
  // False when the application is gone (its end of `socket` hung up) or answered nonsense.
  bool call(std::string_view request, bool socketFramesFirst, int socket, std::string_view& answer,
            bool& onSocket);
  // True once when scripts were sent unasked since the last time it answered true.
  bool unaskedArrived();
  // Where answers larger than the slot arrive, when the application offered it.
  void acceptLargeAnswers(std::unique_ptr<const LargeAnswer> large) { large_ = std::move(large); }

  // The descriptor that becomes readable when the application put frames into the ring.
  int bellFd() const { return bell_.get(); }
  // Silences the bell before the ring is read, so a later post rings it again.
  void quietBell();
  // The oldest unread entry of the ring, copied into `frame`; false when there is none, or
  // (`broken` set) when the application wrote what it never writes.
  bool peekUnasked(std::string& frame, std::uint32_t& socketBefore, bool& broken);
  // Lets go of the entry peeked last.
  void dropUnasked();
  // Whether the ring holds entries not yet let go of.
  bool ringHolds() const {
    return region_->header().ringWritten.load(std::memory_order_acquire) != read_;
  }

  // The spin before sleeping: none on a single usable core, where the spinning waiter would
  // hold the core the application needs to answer (measured: 45 us a call with a 30 us spin
  // against 19 us without). With two cores or more a 30 us spin covers the application's
  // usual answer, which then needs no second wake-up. TAVRIN_BRIDGE_SPIN_US overrides it.
  static std::chrono::nanoseconds defaultSpin();
  static constexpr std::chrono::microseconds kSpin{30};
  // How often a sleeping caller looks whether the application is still there.
  static constexpr std::chrono::milliseconds kAliveCheck{200};

 private:
  bool waitForAnswer(std::uint32_t sequence, int socket);

  std::unique_ptr<SharedRegion> region_;
  platform::FileDescriptor doorbell_;
  platform::FileDescriptor bell_;
  std::chrono::nanoseconds spin_;
  std::unique_ptr<const LargeAnswer> large_;
  std::uint32_t sequence_ = 0;
  std::uint32_t unaskedSeen_ = 0;
  std::uint32_t read_ = 0;
  std::uint32_t peeked_ = 0;
};

}  // namespace tavrin::bridge
