/*
 * Splits a long copy into 1 MiB pieces that the calling thread and up to three helpers claim from
 * one atomic counter; a short copy is a single memcpy.
 */
#include "channel/parallel_copy.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrin::bridge {

namespace {
constexpr size_t kMostThreads = 4;
constexpr size_t kPiece = size_t{1} << 20;
// Below this a thread's start costs more than its share saves.
constexpr size_t kShared = size_t{4} << 20;

size_t usableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}

// next++ gives each index to one thread only, so the ranges do not overlap. For 4.5 MiB there are
// 5 pieces, and the last copies the 0.5 MiB left over.
void copyPieces(char* to, const char* from, size_t size, std::atomic<size_t>& next) {
  size_t pieces = (size + kPiece - 1) / kPiece;
  for (size_t i = next++; i < pieces; i = next++) {
    size_t at = i * kPiece;
    std::memcpy(to + at, from + at, std::min(kPiece, size - at));
  }
}
}  // namespace

void copyInParallel(char* to, const char* from, size_t size) {
  size_t threads = size < kShared ? 1 : std::min(kMostThreads, usableCpus());
  if (threads <= 1) {
    std::memcpy(to, from, size);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> helpers;
  try {
    for (size_t k = 1; k < threads; ++k)
      helpers.emplace_back(copyPieces, to, from, size, std::ref(next));
  } catch (const std::system_error&) {
    // Fewer threads then; those there are share the pieces.
  }
  copyPieces(to, from, size, next);
  // Joined before returning, since the helpers use `next` on this stack and the caller's buffers.
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace tavrin::bridge
