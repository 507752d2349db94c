#include "channel/parallel_utf8.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "channel/utf16_text.h"

namespace tavrin::bridge {

namespace {
constexpr size_t kMostThreads = 4;

size_t usableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}
}  // namespace

// One convert(): which pieces each worker takes, and the sizes the workers have written so
// far, through which each worker learns where its bytes go.
struct ParallelUtf8::Share {
  const std::vector<size_t>& lengths;
  const Units& units;
  char* out;
  std::vector<size_t> firstPiece;  // worker k takes [firstPiece[k], firstPiece[k + 1])
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::optional<size_t>> sizes;
  bool failed = false;
};

ParallelUtf8::ParallelUtf8(size_t threads)
    : threads_(std::clamp<size_t>(threads ? threads : usableCpus(), 1, kMostThreads)),
      scratch_(threads_) {}

void ParallelUtf8::run(Share& share, size_t worker) {
  size_t first = share.firstPiece[worker], last = share.firstPiece[worker + 1];
  size_t units = 0;
  for (size_t i = first; i < last; ++i) units += share.lengths[i];
  // The first worker writes straight into the output; the others into their own buffers,
  // copied into place once the workers before them have told their sizes.
  ByteBuffer& scratch = scratch_[worker];
  if (worker > 0) {
    scratch.clear();
    scratch.resize(units * 3);
  }
  char* to = worker == 0 ? share.out : scratch.data();
  size_t size = 0;
  bool failed = false;
  for (size_t i = first; i < last && !failed; ++i) {
    const std::uint16_t* piece = share.lengths[i] ? share.units(i) : nullptr;
    if (share.lengths[i] && !piece) failed = true;
    if (piece) size += utf8FromUtf16(piece, share.lengths[i], to + size);
  }
  size_t offset = 0;
  {
    std::unique_lock<std::mutex> hold(share.lock);
    share.failed = share.failed || failed;
    share.changed.wait(hold, [&] {
      for (size_t k = 0; k < worker; ++k)
        if (!share.sizes[k]) return false;
      return true;
    });
    for (size_t k = 0; k < worker; ++k) offset += *share.sizes[k];
    share.sizes[worker] = size;
  }
  share.changed.notify_all();
  if (worker > 0 && !failed) std::copy_n(scratch.data(), size, share.out + offset);
}

bool ParallelUtf8::convert(const std::vector<size_t>& lengths, const Units& units, char* out,
                           size_t& written) {
  size_t total = 0;
  for (size_t length : lengths) total += length;
  size_t workers = std::max<size_t>(1, std::min(threads_, lengths.size()));
  Share share{lengths, units, out, {}, {}, {}, std::vector<std::optional<size_t>>(workers)};
  // Contiguous runs of pieces of about the same number of units each.
  share.firstPiece.push_back(0);
  size_t seen = 0;
  for (size_t i = 0; i < lengths.size() && share.firstPiece.size() < workers; ++i) {
    seen += lengths[i];
    if (seen * workers >= total * share.firstPiece.size()) share.firstPiece.push_back(i + 1);
  }
  while (share.firstPiece.size() <= workers) share.firstPiece.push_back(lengths.size());
  std::vector<std::thread> helpers;
  size_t started = 1;
  try {
    for (; started < workers; ++started)
      helpers.emplace_back([this, &share, started] { run(share, started); });
  } catch (const std::system_error&) {
    // What found no thread of its own runs on this one, after the workers before it.
  }
  run(share, 0);
  for (size_t k = started; k < workers; ++k) run(share, k);
  for (std::thread& helper : helpers) helper.join();
  written = 0;
  for (const std::optional<size_t>& size : share.sizes) written += *size;
  return !share.failed;
}

}  // namespace tavrin::bridge
