#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "channel/byte_buffer.h"

namespace tavrin::bridge {

// Converts a long text held in pieces from UTF-16 to UTF-8 on several threads, as
// utf8FromUtf16 converts each piece. Getting a piece's units may be the costly part (the page
// engine widens a one-byte string then), so that is done on the threads too. The threads take
// the pieces one at a time as they come free, the calling one among them, so a thread that
// starts late on a busy machine holds nothing up. A piece that is all ASCII is written
// straight into its place; the others go to a buffer of the thread's own and are put in place
// at the end. No piece may end between the two halves of a surrogate pair. Not itself
// thread-safe: one convert() at a time.
class ParallelUtf8 {
 public:
  // The units of piece `index`, or null when they cannot be had; called once for each piece,
  // from any of the threads.
  using Units = std::function<const std::uint16_t*(size_t index)>;

  // `threads`: how many threads share the work, the calling one included; 0 for as many as
  // the process may run on at once, four at most.
  explicit ParallelUtf8(size_t threads = 0);

  // Told on the calling thread, in order, of each piece whose units no thread reads any more,
  // so that what holds them can be let go while the others are converted.
  using Done = std::function<void(size_t index)>;

  // Writes the pieces, whose lengths in units are `lengths`, one after the other into `out`,
  // which has room for three bytes a unit, and sets `written` to the bytes written. False
  // when a piece's units could not be had.
  bool convert(const std::vector<size_t>& lengths, const Units& units, char* out, size_t& written,
               const Done& done = {});

  size_t threads() const { return threads_; }

 private:
  struct Share;
  void work(Share& share, size_t worker);
  void convertPiece(Share& share, size_t worker, size_t index);
  // Hands the pieces converted so far, from the first not yet handed back, to `done`.
  void handBack(Share& share);
  void putInPlace(Share& share, char* out, size_t& written);

  size_t threads_;
  // Each thread's buffer for the pieces that are not all ASCII; given back after each text.
  std::vector<ByteBuffer> scratch_;
};

}  // namespace tavrin::bridge
