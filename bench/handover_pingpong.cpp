// The transport floor of a synchronous call on one core, without page script or dispatch: the
// caller writes a request number into shared memory and sleeps on a futex for the answer, as
// the web process does. "futex": the answerer sleeps on a futex for each request and wakes the
// caller, both blocking (two wake-ups, four system calls a round trip, as the socket ping-pong).
// "handover": the answerer, as the application serving calls back to back, wakes the caller,
// yields the processor to it and finds the next request without being woken (two system calls
// a round trip). Prints the median round trip in microseconds: "futex US handover US".
#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

namespace {
constexpr int kBatches = 20;
constexpr int kPerBatch = 2000;

struct Words {
  std::atomic<std::uint32_t> request;
  std::atomic<std::uint32_t> answer;
  // The caller sleeps, or is about to: the answer must wake it.
  std::atomic<std::uint32_t> sleeping;
  // The answerer sleeps on `request`: a request must wake it.
  std::atomic<std::uint32_t> waiting;
};

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, expected, nullptr,
            nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void answerRequests(Words& words, bool handover) {
  for (std::uint32_t taken = 0;;) {
    std::uint32_t request = words.request.load(std::memory_order_seq_cst);
    if (request == taken) {
      if (handover) {
        ::sched_yield();
        continue;
      }
      words.waiting.store(1, std::memory_order_seq_cst);
      if (words.request.load(std::memory_order_seq_cst) == taken) futexWait(words.request, taken);
      words.waiting.store(0, std::memory_order_relaxed);
      continue;
    }
    if (request == 0xffffffffu) _exit(0);
    taken = request;
    words.answer.store(taken, std::memory_order_seq_cst);
    if (words.sleeping.load(std::memory_order_seq_cst) != 0) futexWake(words.answer);
  }
}

void call(Words& words, std::uint32_t sequence, bool handover) {
  words.request.store(sequence, std::memory_order_seq_cst);
  if (!handover && words.waiting.load(std::memory_order_seq_cst) != 0) futexWake(words.request);
  words.sleeping.store(1, std::memory_order_seq_cst);
  for (std::uint32_t seen; (seen = words.answer.load(std::memory_order_seq_cst)) != sequence;)
    futexWait(words.answer, seen);
  words.sleeping.store(0, std::memory_order_relaxed);
}

double measure(Words& words, bool handover) {
  words.request = 0;
  words.answer = 0;
  words.sleeping = 0;
  words.waiting = 0;
  pid_t child = ::fork();
  if (child == 0) answerRequests(words, handover);
  std::vector<double> perCall;
  std::uint32_t sequence = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerBatch; ++i) call(words, ++sequence, handover);
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    perCall.push_back(took.count() / kPerBatch);
  }
  words.request.store(0xffffffffu, std::memory_order_seq_cst);
  futexWake(words.request);
  ::waitpid(child, nullptr, 0);
  std::sort(perCall.begin(), perCall.end());
  return perCall[perCall.size() / 2];
}
}  // namespace

int main() {
  void* memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 1;
  auto* words = new (memory) Words{};
  double futex = measure(*words, false);
  double handover = measure(*words, true);
  std::printf("futex %.2f handover %.2f\n", futex, handover);
  return 0;
}
