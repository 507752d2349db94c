#pragma once
// Memory shared by the two ends of one bridge connection, for the requests and answers of
// synchronous calls. The application makes the region (a sealed memfd: neither end can shrink
// or grow it, so neither can make the other fault on it) and a doorbell (an eventfd) and hands
// both over the authenticated socket. A request is written into the request slot and rung; the
// application's main loop copies it out, answers into the answer slot and publishes the
// answer's sequence number, the futex word the web process waits on. The web process spins
// briefly on that word, then sleeps on it. What does not fit a slot goes over the socket.
// Uses nothing but POSIX and Linux calls, so the extension compiles it in.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "channel/byte_buffer.h"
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
  // Written by the application.
  alignas(64) std::atomic<std::uint32_t> answerSequence;
  std::atomic<std::uint32_t> answerLength;
  // How many scripts the application has sent unasked over the socket.
  std::atomic<std::uint32_t> unaskedSent;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// One mapping of the region; unmapped when it goes away.
class SharedRegion {
 public:
  static constexpr size_t kHeaderSize = 4096;
  static constexpr size_t kSlotSize = 256 * 1024;
  static constexpr size_t kRegionSize = kHeaderSize + 2 * kSlotSize;
  // The answer's length when the answer follows over the socket instead.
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

  enum class Take { Nothing, Request, Broken };
  // After the doorbell rang: copies the new request out of the region into `into`. Broken
  // when the peer wrote what no sound client writes.
  Take takeRequest(ByteBuffer& into, bool& socketFramesFirst);
  // Publishes the answer to the request taken last: in the region when it fits (true), else
  // marked as following over the socket (false), which the caller then sends.
  bool answer(std::string_view frames);
  // A script went over the socket unasked.
  void noteUnasked();

 private:
  SharedChannelHost(std::unique_ptr<SharedRegion> region, platform::FileDescriptor doorbell)
      : region_(std::move(region)), doorbell_(std::move(doorbell)) {}
  void publish(std::uint32_t length);

  std::unique_ptr<SharedRegion> region_;
  platform::FileDescriptor doorbell_;
  std::uint32_t taken_ = 0;
};

// The web process's end: one request at a time, the caller blocked until its answer.
class SharedChannelClient {
 public:
  SharedChannelClient(std::unique_ptr<SharedRegion> region, platform::FileDescriptor doorbell,
                      std::chrono::nanoseconds spin)
      : region_(std::move(region)), doorbell_(std::move(doorbell)), spin_(spin) {}

  static bool fits(std::string_view frames) { return frames.size() <= SharedRegion::kSlotSize; }
  // Writes the request, rings and waits for the answer: a view into the answer slot, valid
  // until the next call, or empty with `onSocket` set when the answer follows over the socket.
  // False when the application is gone (its end of `socket` hung up) or answered nonsense.
  bool call(std::string_view request, bool socketFramesFirst, int socket, std::string_view& answer,
            bool& onSocket);
  // True once when scripts were sent unasked since the last time it answered true.
  bool unaskedArrived();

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
  std::chrono::nanoseconds spin_;
  std::uint32_t sequence_ = 0;
  std::uint32_t unaskedSeen_ = 0;
};

}  // namespace tavrin::bridge
