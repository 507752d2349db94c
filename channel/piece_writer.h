#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/file_descriptor.h"

namespace tavrin::bridge {

// Writes pieces of bytes into a file, in order from offset 0, on a thread of its own while the
// caller makes the next piece. The descriptor is closed when finish() returns or this goes,
// whatever happened. A piece's bytes must stay as they are until written() counts it.
class PieceWriter {
 public:
  explicit PieceWriter(platform::FileDescriptor file);
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Queues the next piece; after a failed write it is dropped.
  void add(const char* bytes, size_t size);
  // Waits until the first `pieces` pieces are written or dropped.
  void waitFor(size_t pieces);
  bool failed();

  struct Outcome {
    std::uint64_t written;  // the bytes in the file, from its start
    int error;              // the errno of the write that failed, or of the close
  };
  // Writes what is queued, closes the file and ends the thread.
  Outcome finish();

 private:
  struct Piece {
    const char* bytes;
    size_t size;
  };
  void run();
  // The bytes of `piece` written at `at`, and the error that stopped it.
  Outcome writeWhole(Piece piece, std::uint64_t at) const;

  platform::FileDescriptor file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queued_;
  size_t done_ = 0;
  bool closing_ = false;
  Outcome outcome_{0, 0};
  std::thread thread_;
};

}  // namespace tavrin::bridge
