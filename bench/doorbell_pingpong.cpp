// Which doorbell wakes the application's loop cheaper for a shared-memory call: an eventfd or a
// byte on the socket. One process rings and spins on a word in shared memory; the other sleeps
// in poll() on the doorbell, takes the ring and answers in the word, as the bridge does. Prints
// the median round trip in microseconds over batches for each: "eventfd US socket US".
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr int kBatches = 20;
constexpr int kPerBatch = 500;

struct Doorbell {
  int ringFd;
  int waitFd;
  bool socket;

  void ring() const {
    if (socket) {
      char byte = 1;
      if (::send(ringFd, &byte, 1, MSG_NOSIGNAL) != 1) _exit(1);
    } else {
      std::uint64_t one = 1;
      if (::write(ringFd, &one, sizeof one) != sizeof one) _exit(1);
    }
  }
  bool take() const {
    pollfd watched{waitFd, POLLIN, 0};
    if (::poll(&watched, 1, -1) != 1 || !(watched.revents & POLLIN)) return false;
    if (socket) {
      char bytes[64];
      return ::recv(waitFd, bytes, sizeof bytes, MSG_DONTWAIT) > 0;
    }
    std::uint64_t rings;
    return ::read(waitFd, &rings, sizeof rings) == sizeof rings;
  }
};

double measure(const Doorbell& doorbell, std::atomic<std::uint32_t>* shared) {
  shared[0] = 0;
  shared[1] = 0;
  pid_t child = ::fork();
  if (child == 0) {
    for (std::uint32_t n = 1;; ++n) {
      if (!doorbell.take()) _exit(1);
      if (shared[0].load(std::memory_order_acquire) == 0) _exit(0);
      shared[1].store(n, std::memory_order_release);
    }
  }
  std::vector<double> perCall;
  std::uint32_t sequence = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerBatch; ++i) {
      shared[0].store(++sequence, std::memory_order_release);
      doorbell.ring();
      while (shared[1].load(std::memory_order_acquire) != sequence) {
      }
    }
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    perCall.push_back(took.count() / kPerBatch);
  }
  shared[0].store(0, std::memory_order_release);
  doorbell.ring();
  ::waitpid(child, nullptr, 0);
  std::sort(perCall.begin(), perCall.end());
  return perCall[perCall.size() / 2];
}
}  // namespace

int main() {
  void* memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 1;
  auto* shared = static_cast<std::atomic<std::uint32_t>*>(memory);
  int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int pair[2];
  if (event < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  double eventfd = measure(Doorbell{event, event, false}, shared);
  double socket = measure(Doorbell{pair[0], pair[1], true}, shared);
  std::printf("eventfd %.2f socket %.2f\n", eventfd, socket);
  return 0;
}
