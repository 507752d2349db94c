#include "channel/parallel_utf8.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "channel/utf16_text.h"

namespace tavrin::bridge {

namespace {
constexpr size_t kMostThreads = 4;
// Where a piece's bytes are: in place (the piece is all ASCII, so as many bytes as it has
// units, from the units before it on), or in the buffer of thread `worker` at `offset`.
constexpr size_t kInPlace = SIZE_MAX;

size_t usableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}
}  // namespace

struct ParallelUtf8::Share {
  struct Piece {
    size_t unitsBefore = 0;
    size_t worker = kInPlace;
    size_t offset = 0;
    size_t size = 0;
  };
  const std::vector<size_t>& lengths;
  const Units& units;
  char* out;
  std::vector<Piece> pieces;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  // Which pieces are converted, and how many from the first the calling thread has handed
  // to `done`.
  std::unique_ptr<std::atomic<bool>[]> converted;
  size_t handedBack = 0;
  const Done* done = nullptr;
};

ParallelUtf8::ParallelUtf8(size_t threads)
    : threads_(std::clamp<size_t>(threads ? threads : usableCpus(), 1, kMostThreads)),
      scratch_(threads_) {}

void ParallelUtf8::work(Share& share, size_t worker) {
  for (size_t i = share.next++; i < share.pieces.size(); i = share.next++) {
    convertPiece(share, worker, i);
    share.converted[i].store(true, std::memory_order_release);
    if (worker == 0) handBack(share);
  }
}

void ParallelUtf8::convertPiece(Share& share, size_t worker, size_t index) {
  size_t length = share.lengths[index];
  const std::uint16_t* units = share.units(index);
  if (!units) {
    share.failed = true;
    return;
  }
  Share::Piece& piece = share.pieces[index];
  if (asciiFromUtf16(units, length, share.out + piece.unitsBefore) == length) {
    piece.size = length;
    return;
  }
  ByteBuffer& scratch = scratch_[worker];
  size_t at = scratch.size();
  scratch.resize(at + length * 3);
  piece.size = utf8FromUtf16(units, length, scratch.data() + at);
  scratch.resize(at + piece.size);
  piece.worker = worker;
  piece.offset = at;
}

void ParallelUtf8::handBack(Share& share) {
  while (share.handedBack < share.pieces.size() &&
         share.converted[share.handedBack].load(std::memory_order_acquire)) {
    if (share.done && *share.done) (*share.done)(share.handedBack);
    ++share.handedBack;
  }
}

void ParallelUtf8::putInPlace(Share& share, char* out, size_t& written) {
  written = 0;
  bool allInPlace = true;
  for (const Share::Piece& piece : share.pieces) {
    written += piece.size;
    allInPlace = allInPlace && piece.worker == kInPlace;
  }
  if (allInPlace) return;
  // From the last piece back: a piece only moves forward, onto room of pieces already moved.
  size_t end = written;
  for (size_t i = share.pieces.size(); i-- > 0;) {
    const Share::Piece& piece = share.pieces[i];
    end -= piece.size;
    const char* from = piece.worker == kInPlace ? out + piece.unitsBefore
                                                : scratch_[piece.worker].data() + piece.offset;
    std::memmove(out + end, from, piece.size);
  }
}

bool ParallelUtf8::convert(const std::vector<size_t>& lengths, const Units& units, char* out,
                           size_t& written, const Done& done) {
  Share share{lengths, units, out, std::vector<Share::Piece>(lengths.size())};
  share.converted = std::make_unique<std::atomic<bool>[]>(lengths.size());
  share.done = &done;
  size_t before = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    share.pieces[i].unitsBefore = before;
    before += lengths[i];
  }
  for (ByteBuffer& each : scratch_) each.clear();
  std::vector<std::thread> helpers;
  try {
    for (size_t k = 1; k < std::min(threads_, lengths.size()); ++k)
      helpers.emplace_back([this, &share, k] { work(share, k); });
  } catch (const std::system_error&) {
    // Fewer threads then; the pieces are shared among those there are.
  }
  work(share, 0);
  for (std::thread& helper : helpers) helper.join();
  handBack(share);
  if (!share.failed) putInPlace(share, out, written);
  for (ByteBuffer& each : scratch_) each.release();
  return !share.failed;
}

}  // namespace tavrin::bridge
