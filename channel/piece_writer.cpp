/*
 * Writes queued pieces end to end into a file on one background thread. add() fills the queue and
 * run() drains it, meeting under mutex_ and the single condition changed_, which also wakes
 * waitFor(). finish() lets the queue run empty, joins the thread and closes the file, so pieces
 * must be added before it.
 */
#include "channel/piece_writer.h"

#include <unistd.h>

#include <cerrno>

namespace tavrin::bridge {

// thread_ is declared last, so the lock, queue and counters exist before run() touches them.
PieceWriter::PieceWriter(platform::FileDescriptor file)
    : file_(std::move(file)), thread_([this] { run(); }) {}

PieceWriter::~PieceWriter() { finish(); }

void PieceWriter::add(const char* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(Piece{bytes, size});
  changed_.notify_all();
}

void PieceWriter::waitFor(size_t pieces) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_ >= pieces; });
}

bool PieceWriter::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_.error != 0;
}

PieceWriter::Outcome PieceWriter::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  // An earlier write error is kept over one from the close.
  if (file_.valid() && ::close(file_.release()) != 0 && outcome_.error == 0) outcome_.error = errno;
  return outcome_;
}

void PieceWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !queued_.empty(); });
    if (queued_.empty()) return;
    Piece piece = queued_.front();
    bool writes = outcome_.error == 0;
    std::uint64_t at = outcome_.written;
    lock.unlock();
    // Written with the lock released, so add() need not wait for the disk; the piece is counted in
    // done_ only afterwards.
    Outcome wrote = writes ? writeWhole(piece, at) : Outcome{0, 0};
    lock.lock();
    queued_.pop_front();
    outcome_.written += wrote.written;
    outcome_.error = wrote.error ? wrote.error : outcome_.error;
    ++done_;
    changed_.notify_all();
  }
}

PieceWriter::Outcome PieceWriter::writeWhole(Piece piece, std::uint64_t at) const {
  Outcome outcome{0, 0};
  while (outcome.written < piece.size) {
    // A short write resumes where it stopped: after 100 of 300 bytes, the next call writes 200 at
    // `at` + 100.
    ssize_t got = ::pwrite(file_.get(), piece.bytes + outcome.written, piece.size - outcome.written,
                           static_cast<off_t>(at + outcome.written));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A write that takes nothing would take nothing again.
      outcome.error = got < 0 ? errno : EIO;
      break;
    }
    outcome.written += static_cast<std::uint64_t>(got);
  }
  return outcome;
}

}  // namespace tavrin::bridge
