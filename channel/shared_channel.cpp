/*
 * Carries synchronous calls and unasked frames between two processes through one shared mapping. A
 * call fills the request slot, raises requestSequence and rings only if the host is not serving;
 * the host copies the request out, fills the answer slot and stores the same number in
 * answerSequence, on which the client spins and then sleeps. Unasked frames take a separate path:
 * post() appends them to the ring, and the client peeks, then drops each one. In both directions
 * the data is written first and the counter that announces it last, so a reader that sees the
 * counter also sees the data.
 */
#include "channel/shared_channel.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "channel/bridge_protocol.h"
#include "channel/wire_reader.h"

namespace tavrin::bridge {

namespace {
// Sealing the seals as well keeps the set fixed once it is applied.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// The futex call wants the address of a plain 32-bit word; the header asserts that the atomic is
// lock-free.
std::uint32_t* futexWord(std::atomic<std::uint32_t>& word) {
  return reinterpret_cast<std::uint32_t*>(&word);
}

// Shared between processes, so not FUTEX_PRIVATE_FLAG.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected,
               std::chrono::nanoseconds timeout) {
  // The timeout is split into seconds and the rest: 200 ms becomes 0 s and 200000000 ns. The
  // result is ignored, because a wake, a timeout, a signal and a word that no longer equals
  // `expected` all send the caller back to check the word itself.
  timespec relative{static_cast<time_t>(timeout.count() / 1000000000),
                    static_cast<long>(timeout.count() % 1000000000)};
  ::syscall(SYS_futex, futexWord(word), FUTEX_WAIT, expected, &relative, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, futexWord(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The peer's end of the socket has gone (or failed); data waiting to be read is no sign of it.
bool hungUp(int socket) {
  pollfd watched{socket, POLLRDHUP, 0};
  // An interrupted poll proves nothing and counts as still connected; the next check asks again.
  // Other poll failures count as gone.
  if (::poll(&watched, 1, 0) < 0) return errno != EINTR;
  return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The ring as one endless stream: `at` counts bytes from its start and wraps with it.
void copyIntoRing(char* ring, std::uint32_t at, const char* data, size_t size) {
  // A run that crosses the end is split in two: 10 bytes at offset 1048570 put 6 at the end and 4
  // at the start. Without a crossing the second memcpy copies 0 bytes. The caller must see to it
  // that `size` is no more than the ring.
  size_t offset = at % SharedRegion::kRingSize;
  size_t first = std::min(size, SharedRegion::kRingSize - offset);
  std::memcpy(ring + offset, data, first);
  std::memcpy(ring, data + first, size - first);
}

void copyOutOfRing(const char* ring, std::uint32_t at, char* out, size_t size) {
  size_t offset = at % SharedRegion::kRingSize;
  size_t first = std::min(size, SharedRegion::kRingSize - offset);
  std::memcpy(out, ring + offset, first);
  std::memcpy(out + first, ring, size - first);
}

// Reads through copyOutOfRing because the four bytes may straddle the ring's end. Lowest byte
// first, as post() writes them: 1, 2, 0, 0 gives 513.
std::uint32_t u32At(const char* ring, std::uint32_t at) {
  unsigned char bytes[4];
  copyOutOfRing(ring, at, reinterpret_cast<char*>(bytes), sizeof bytes);
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// An eventfd adds up its rings until it is read, so several may be seen as one; readers go by the
// sequence numbers and ring counters, not by the number of rings.
void ringBell(int eventfd) {
  std::uint64_t one = 1;
  while (::write(eventfd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

size_t usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // On failure one core is assumed, which turns spinning off and yielding on.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<size_t>(CPU_COUNT(&set));
}
}  // namespace

std::unique_ptr<SharedRegion> SharedRegion::create() {
  platform::FileDescriptor memory(::memfd_create("tavrin-bridge", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // The size is set before the seals, which would forbid the change from 0 to kRegionSize.
  if (!memory.valid() || ::ftruncate(memory.get(), kRegionSize) != 0 ||
      ::fcntl(memory.get(), F_ADD_SEALS, kSeals) != 0)
    return nullptr;
  void* base = ::mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
  if (base == MAP_FAILED) return nullptr;
  // All counters start at 0, matching taken_, written_, sequence_ and read_ in the two ends'
  // objects.
  new (base) SharedHeader{};
  return std::unique_ptr<SharedRegion>(new SharedRegion(std::move(memory), base));
}

// Unlike create(), this leaves the header as it is, since the other end may already have written
// to it.
std::unique_ptr<SharedRegion> SharedRegion::adopt(platform::FileDescriptor memory) {
  struct stat info {};
  if (!memory.valid() || ::fstat(memory.get(), &info) != 0 ||
      static_cast<size_t>(info.st_size) != kRegionSize)
    return nullptr;
  int seals = ::fcntl(memory.get(), F_GET_SEALS);
  // Extra seals are accepted; each of those in kSeals must be present.
  if (seals < 0 || (seals & kSeals) != kSeals) return nullptr;
  void* base = ::mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
  if (base == MAP_FAILED) return nullptr;
  return std::unique_ptr<SharedRegion>(new SharedRegion(std::move(memory), base));
}

SharedRegion::~SharedRegion() { ::munmap(base_, kRegionSize); }

std::unique_ptr<SharedChannelHost> SharedChannelHost::create() {
  auto region = SharedRegion::create();
  if (!region) return nullptr;
  platform::FileDescriptor doorbell(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  platform::FileDescriptor bell(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!doorbell.valid() || !bell.valid()) return nullptr;
  std::unique_ptr<SharedChannelHost> host(
      new SharedChannelHost(std::move(region), std::move(doorbell), std::move(bell)));
  // Found once here, so a later change of the process's CPU affinity is not noticed.
  host->oneCore_ = usableCores() < 2;
  return host;
}

SharedChannelHost::Take SharedChannelHost::takeRequest(ByteBuffer& into, bool& socketFramesFirst) {
  std::uint64_t rings = 0;
  // The read sets the eventfd back to 0. The descriptor does not block, so with no ring pending
  // this fails at once and the request is still looked for.
  while (::read(doorbell_.get(), &rings, sizeof rings) < 0 && errno == EINTR) {
  }
  return takeUnrung(into, socketFramesFirst);
}

void SharedChannelHost::startServing() {
  region_->header().serving.store(1, std::memory_order_seq_cst);
}

bool SharedChannelHost::stopServing() {
  SharedHeader& header = region_->header();
  // Sequentially consistent with the peer's store of its request and load of `serving`:
  // either the peer sees this and rings, or this sees its request.
  header.serving.store(0, std::memory_order_seq_cst);
  return header.requestSequence.load(std::memory_order_seq_cst) != taken_;
}

// wokePeer_ is cleared first, so each answer that woke a sleeper leads to one yield at most.
bool SharedChannelHost::yieldToWokenPeer() {
  if (!oneCore_ || !wokePeer_) return false;
  wokePeer_ = false;
  ::sched_yield();
  return true;
}

void SharedChannelHost::ringDoorbell() { ringBell(doorbell_.get()); }

SharedChannelHost::Take SharedChannelHost::takeUnrung(ByteBuffer& into, bool& socketFramesFirst) {
  SharedHeader& header = region_->header();
  std::uint32_t sequence = header.requestSequence.load(std::memory_order_acquire);
  if (sequence == taken_) return Take::Nothing;
  // The client waits for each answer before its next request, so the number can only be one ahead.
  // With taken_ at 7, 7 means nothing new, 8 a request, and 9 is broken.
  if (sequence != taken_ + 1) return Take::Broken;
  // Read once: the peer may change it meanwhile, what counts is what was checked.
  std::uint32_t length = header.requestLength.load(std::memory_order_relaxed);
  // Checked before the resize and the copy, so the peer's number can neither size the buffer
  // beyond a slot nor read past it.
  if (length < protocol::kHeaderSize || length > SharedRegion::kSlotSize) return Take::Broken;
  into.resize(length);
  std::memcpy(into.data(), region_->requestSlot(), length);
  socketFramesFirst = header.socketFramesFirst.load(std::memory_order_relaxed) != 0;
  // Advanced only after a good copy; publish() then uses this number to mark the answer.
  taken_ = sequence;
  return Take::Request;
}

// An answer of exactly kSlotSize bytes still uses the slot. A longer one is published with its
// real length if the large memfd took it, otherwise with kAnswerOnSocket, so the waiting client is
// released either way.
bool SharedChannelHost::answer(std::string_view frames) {
  if (frames.size() > SharedRegion::kSlotSize) {
    bool written = large_ && large_->write(frames);
    publish(written ? static_cast<std::uint32_t>(frames.size()) : SharedRegion::kAnswerOnSocket);
    return written;
  }
  std::memcpy(region_->answerSlot(), frames.data(), frames.size());
  publish(static_cast<std::uint32_t>(frames.size()));
  return true;
}

std::shared_ptr<GrowingStorage> SharedChannelHost::offerLargeAnswers() {
  if (!large_) large_ = LargeAnswer::create();
  return large_;
}

void SharedChannelHost::publish(std::uint32_t length) {
  SharedHeader& header = region_->header();
  header.answerLength.store(length, std::memory_order_relaxed);
  // Sequentially consistent with the waiter's store to `sleeping`: either it sees the answer
  // before it sleeps, or this sees it sleeping and wakes it.
  header.answerSequence.store(taken_, std::memory_order_seq_cst);
  // Skips the futex system call when the client is still spinning, and remembers a wake for
  // yieldToWokenPeer().
  wokePeer_ = header.sleeping.load(std::memory_order_seq_cst) != 0;
  if (wokePeer_) futexWake(header.answerSequence);
}

void SharedChannelHost::noteUnasked() {
  region_->header().unaskedSent.fetch_add(1, std::memory_order_release);
}

// 2^32 is a multiple of the ring size, so offsets stay continuous when a counter wraps: 4294967295
// lies at offset 1048575, and the next value, 0, at offset 0.
static_assert((SharedRegion::kRingSize & (SharedRegion::kRingSize - 1)) == 0,
              "the ring's counters wrap with it");

bool SharedChannelHost::post(std::string_view frame, std::uint32_t socketBefore, bool ring) {
  size_t entry = sizeof socketBefore + frame.size();
  // Compared by subtraction from the ring size, which cannot go below zero because unread() is
  // capped there. With 1048000 bytes unread, 576 are free and an entry of 580 is refused.
  if (entry > SharedRegion::kRingSize - unread()) return false;
  const unsigned char count[4] = {static_cast<unsigned char>(socketBefore),
                                  static_cast<unsigned char>(socketBefore >> 8),
                                  static_cast<unsigned char>(socketBefore >> 16),
                                  static_cast<unsigned char>(socketBefore >> 24)};
  copyIntoRing(region_->ring(), written_, reinterpret_cast<const char*>(count), sizeof count);
  copyIntoRing(region_->ring(), written_ + sizeof count, frame.data(), frame.size());
  written_ += static_cast<std::uint32_t>(entry);
  // Published after both copies; the release store pairs with the client's acquire load in
  // peekUnasked().
  region_->header().ringWritten.store(written_, std::memory_order_release);
  if (ring) ringBell(bell_.get());
  return true;
}

size_t SharedChannelHost::unread() const {
  std::uint32_t read = region_->header().ringRead.load(std::memory_order_acquire);
  // Unsigned subtraction stays right across a wrap: written 10 and read 4294967290 leave 16
  // unread.
  std::uint32_t unread = written_ - read;
  // A count that cannot be true reads as a full ring, so post() refuses and the frame goes over
  // the socket.
  return unread > SharedRegion::kRingSize ? SharedRegion::kRingSize : unread;
}

void SharedChannelClient::quietBell() {
  std::uint64_t rings = 0;
  while (::read(bell_.get(), &rings, sizeof rings) < 0 && errno == EINTR) {
  }
}

// Copies the oldest entry without moving read_, so the caller can compare `socketBefore` with what
// it has read from the socket and leave the entry for later. Peeking again gives the same entry
// until dropUnasked().
bool SharedChannelClient::peekUnasked(std::string& frame, std::uint32_t& socketBefore,
                                      bool& broken) {
  broken = false;
  std::uint32_t written = region_->header().ringWritten.load(std::memory_order_acquire);
  std::uint32_t available = written - read_;
  if (available == 0) return false;
  const char* ring = region_->ring();
  constexpr std::uint32_t kLeast = 4 + protocol::kHeaderSize;
  // An entry is the 4-byte socket count, the frame's own 4-byte length, then that many bytes. A
  // length of 100 therefore gives a 104-byte frame, and peeked_ is 108.
  std::uint32_t length = available >= kLeast ? u32At(ring, read_ + 4) : 0;
  if (available < kLeast || available > SharedRegion::kRingSize || length == 0 ||
      length > available - 8) {
    broken = true;
    return false;
  }
  socketBefore = u32At(ring, read_);
  frame.resize(4 + static_cast<size_t>(length));
  copyOutOfRing(ring, read_ + 4, frame.data(), frame.size());
  peeked_ = 8 + length;
  return true;
}

void SharedChannelClient::dropUnasked() {
  // The frame is already copied out, so the host may reuse these bytes once ringRead is stored.
  // Zeroing peeked_ makes a second drop without a peek move nothing.
  read_ += peeked_;
  peeked_ = 0;
  region_->header().ringRead.store(read_, std::memory_order_release);
}

std::chrono::nanoseconds SharedChannelClient::defaultSpin() {
  // The value is in microseconds: "50" spins for 50 us, while "0" or text that is no number goes
  // straight to sleep.
  if (const char* chosen = std::getenv("TAVRIN_BRIDGE_SPIN_US"); chosen && *chosen)
    return std::chrono::microseconds(std::strtoul(chosen, nullptr, 10));
  return usableCores() < 2 ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(kSpin);
}

// The request must pass fits() first, as its size is not checked here.
bool SharedChannelClient::call(std::string_view request, bool socketFramesFirst, int socket,
                               std::string_view& answer, bool& onSocket) {
  SharedHeader& header = region_->header();
  std::memcpy(region_->requestSlot(), request.data(), request.size());
  header.requestLength.store(static_cast<std::uint32_t>(request.size()), std::memory_order_relaxed);
  header.socketFramesFirst.store(socketFramesFirst ? 1 : 0, std::memory_order_relaxed);
  std::uint32_t sequence = ++sequence_;
  // Stored after the slot, the length and the flag, which the host reads once it sees the new
  // number. It must also come before the load of `serving`: stopServing() does the reverse, so a
  // request is either rung for or noticed there.
  header.requestSequence.store(sequence, std::memory_order_seq_cst);
  // While the application serves calls back to back it finds the request without a ring,
  // which saves a system call each way (one core hands over to the other end at every wake).
  if (header.serving.load(std::memory_order_seq_cst) == 0) ringBell(doorbell_.get());
  if (!waitForAnswer(sequence, socket)) return false;
  std::uint32_t length = header.answerLength.load(std::memory_order_relaxed);
  onSocket = length == SharedRegion::kAnswerOnSocket;
  if (onSocket) {
    answer = {};
    return true;
  }
  // A length beyond the slot is usable only if large answers were accepted; otherwise there is
  // nowhere to read it from.
  if (length > SharedRegion::kSlotSize && !large_) return false;
  answer = length > SharedRegion::kSlotSize ? large_->read(length)
                                            : std::string_view(region_->answerSlot(), length);
  auto frame = WireReader::completeFrame(answer);
  return frame && *frame > 0;
}

bool SharedChannelClient::waitForAnswer(std::uint32_t sequence, int socket) {
  SharedHeader& header = region_->header();
  auto answered = [&] { return header.answerSequence.load(std::memory_order_acquire) == sequence; };
  if (spin_.count() > 0) {
    auto until = std::chrono::steady_clock::now() + spin_;
    do {
      // The clock is read only once in 64 looks at the word, which keeps the answer's check tight.
      for (int i = 0; i < 64; ++i) {
        if (answered()) return true;
        cpuRelax();
      }
    } while (std::chrono::steady_clock::now() < until);
  }
  // Set before the word is read again. An answer published just before this is caught by the load
  // below; one published later finds the flag set and wakes this thread.
  header.sleeping.store(1, std::memory_order_seq_cst);
  for (;;) {
    std::uint32_t seen = header.answerSequence.load(std::memory_order_seq_cst);
    if (seen == sequence) break;
    // The kernel sleeps only while the word still equals `seen`, so an answer arriving between the
    // load and this call is not missed. The time limit brings the loop round to the hang-up check
    // at least every 200 ms.
    futexWait(header.answerSequence, seen, kAliveCheck);
    // The answer is looked for first, so one published just before the peer went away is still
    // returned.
    if (!answered() && hungUp(socket)) {
      header.sleeping.store(0, std::memory_order_relaxed);
      return false;
    }
  }
  header.sleeping.store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

// Compares counts rather than clearing a flag, so this end never writes the host's cache line.
// Three scripts sent since the last look give a single true.
bool SharedChannelClient::unaskedArrived() {
  std::uint32_t sent = region_->header().unaskedSent.load(std::memory_order_acquire);
  if (sent == unaskedSeen_) return false;
  unaskedSeen_ = sent;
  return true;
}

}  // namespace tavrin::bridge
