// The writer thread that puts decoded pieces into a file while the next piece is made.
#include "channel/piece_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tavrin::bridge {
namespace {

class PieceWriterTest : public ::testing::Test {
 protected:
  // mkstemp replaces the X's inside name itself, so path_ is set only afterwards. The file is left
  // empty and closed, and a test opens it again as it needs.
  void SetUp() override {
    std::string name = ::testing::TempDir() + "tavrin-pieces-XXXXXX";
    int fd = ::mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = name;
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  // Reads through a descriptor of its own; a file that cannot be opened gives the empty string.
  std::string content() const {
    std::string bytes;
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    ::close(fd);
    return bytes;
  }
  // Ask before anything else opens a file: a closed number can be given out again and would then
  // look open.
  static bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

  std::string path_;
};

TEST_F(PieceWriterTest, WritesThePiecesInOrderWhileTheCallerReusesTheirBuffers) {
  // Four buffers taken in turn, each refilled only once its last piece is written.
  constexpr size_t kBuffers = 4, kPieces = 37, kSize = 96 * 1024;
  std::vector<std::string> buffers(kBuffers, std::string(kSize, '\0'));
  std::string expected;
  int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  {
    PieceWriter writer{platform::FileDescriptor(fd)};
    for (size_t piece = 0; piece < kPieces; ++piece) {
      // Piece 4 waits until 1 piece is written, as it refills buffer 0 that piece 0 used; the
      // last, piece 36, waits for 33.
      if (piece >= kBuffers) writer.waitFor(piece - kBuffers + 1);
      std::string& buffer = buffers[piece % kBuffers];
      // Each piece is one byte shorter than the one before, so pieces 0 and 26 differ though both
      // hold 'a'. No piece exceeds kSize, so the buffer keeps its memory.
      buffer.assign(kSize - piece, static_cast<char>('a' + piece % 26));
      expected += buffer;
      writer.add(buffer.data(), buffer.size());
    }
    PieceWriter::Outcome outcome = writer.finish();
    EXPECT_EQ(outcome.written, expected.size());
    EXPECT_EQ(outcome.error, 0);
    EXPECT_FALSE(isOpen(fd));
  }
  // A plain comparison, so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(content() == expected);
}

TEST_F(PieceWriterTest, AFailedWriteDropsTheRestAndTellsHowFarItGot) {
  // Opening /dev/full succeeds, but each write to it fails with ENOSPC.
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string bytes(4096, 'x');
  PieceWriter writer{platform::FileDescriptor(fd)};
  for (int piece = 0; piece < 3; ++piece) writer.add(bytes.data(), bytes.size());
  // Dropped pieces must count as done here, or this wait would never return.
  writer.waitFor(3);
  EXPECT_TRUE(writer.failed());
  PieceWriter::Outcome outcome = writer.finish();
  EXPECT_EQ(outcome.written, 0u);
  EXPECT_EQ(outcome.error, ENOSPC);
  EXPECT_FALSE(isOpen(fd));
}

TEST_F(PieceWriterTest, TheDescriptorIsClosedAlsoWhenNobodyFinishes) {
  int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  std::string bytes(1000, 'y');
  {
    PieceWriter writer{platform::FileDescriptor(fd)};
    writer.add(bytes.data(), bytes.size());
  }
  // The descriptor was handed to the writer, so only its destructor can have closed it here.
  EXPECT_FALSE(isOpen(fd));
  EXPECT_TRUE(content() == bytes);
}

}  // namespace
}  // namespace tavrin::bridge
