/*
 * Exercises the shared memory file through which the application hands large answers to a web
 * process. One side creates and writes it, the other adopts a duplicate of its descriptor and
 * reads as many bytes as it is told. The file only grows, and a seal keeps the peer from shrinking
 * it under the writer. A WireWriter can also build its message directly in that memory, moving to
 * the heap when the storage cannot grow.
 */
#include "channel/large_answer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "channel/wire_writer.h"

namespace tavrin::bridge {
namespace {

// Gives the adopting side a descriptor of its own, so both owners can close theirs. Both still
// refer to the same open file.
platform::FileDescriptor duplicate(int fd) {
  return platform::FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

struct stat statOf(int fd) {
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0);
  return info;
}

TEST(LargeAnswer, TheWebProcessReadsWhatTheApplicationWroteAndNoMore) {
  auto host = LargeAnswer::create();
  ASSERT_NE(host, nullptr);
  auto peer = LargeAnswer::adopt(duplicate(host->peerFd()));
  ASSERT_NE(peer, nullptr);
  std::string large(3 << 20, 'a');
  // A NUL at the start and the byte FF at the end show that the content is treated as raw bytes
  // with a length, not as a C string.
  large[0] = '\0';
  large.back() = '\xff';
  ASSERT_TRUE(host->write(large));
  EXPECT_TRUE(peer->read(large.size()) == large);
  EXPECT_TRUE(peer->read(large.size() + 1).empty()) << "beyond the file is never read";
  // A shorter answer after it: the file keeps its size and the start holds the new answer.
  ASSERT_TRUE(host->write("short"));
  EXPECT_EQ(peer->read(5), "short");
  EXPECT_EQ(static_cast<size_t>(statOf(host->peerFd()).st_size), large.size());
}

TEST(LargeAnswer, TheWebProcessCannotShrinkTheFileUnderTheApplication) {
  auto host = LargeAnswer::create();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->write(std::string(1 << 20, 'b')));
  platform::FileDescriptor given = duplicate(host->peerFd());
  EXPECT_NE(::ftruncate(given.get(), 0), 0) << "the descriptor handed over cannot write";
  // Opened again for writing, as a web process could through /proc, the seal still holds.
  std::string path = "/proc/self/fd/" + std::to_string(given.get());
  platform::FileDescriptor writable(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(writable.valid());
  EXPECT_NE(::ftruncate(writable.get(), 0), 0);
  // EPERM is the error for a sealed file, which sets this refusal apart from the one above, where
  // the descriptor was not open for writing.
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(::fcntl(writable.get(), F_ADD_SEALS, F_SEAL_GROW), 0) << "no seal can be added";
  // A peer that grew the file does not stop the application from writing into it.
  ASSERT_EQ(::ftruncate(writable.get(), 8 << 20), 0);
  EXPECT_TRUE(host->write(std::string(2 << 20, 'c')));
}

// Room for a fixed number of bytes, to see a writer move to the heap past it.
class SmallStorage : public GrowingStorage {
 public:
  char* base() override { return bytes_; }
  // Room is fixed, so growing merely reports whether the size fits in the 1024 bytes. The first
  // refusal is what sends the writer to the heap.
  bool grow(size_t size) override { return size <= sizeof bytes_; }
  void release() override { ++released; }
  int released = 0;

 private:
  char bytes_[1024];
};

TEST(LargeAnswer, AWriterWritesIntoTheStorageAndMovesToTheHeapPastIt) {
  auto host = LargeAnswer::create();
  ASSERT_NE(host, nullptr);
  auto peer = LargeAnswer::adopt(duplicate(host->peerFd()));
  ASSERT_NE(peer, nullptr);
  WireWriter writer;
  writer.useStorage(host);
  std::string text(5 << 20, 'e');
  writer.begin(protocol::Kind::Result);
  writer.text(text);
  writer.end();
  EXPECT_EQ(writer.bytes().data(), host->base()) << "written in place, nothing to copy";
  ASSERT_TRUE(host->write(writer.bytes()));
  EXPECT_TRUE(peer->read(writer.size()) == writer.bytes());

  auto small = std::make_shared<SmallStorage>();
  WireWriter spilling;
  spilling.useStorage(small);
  std::string expected;
  // 300 numbers of 4 bytes make 1200, so the 257th no longer fits in 1024. The expected bytes are
  // copied straight from the integers, which means the wire uses the machine's own byte order.
  for (int i = 0; i < 300; ++i) {
    spilling.u32(static_cast<std::uint32_t>(i));
    expected.append(reinterpret_cast<const char*>(&i), 4);
  }
  EXPECT_NE(spilling.bytes().data(), small->base());
  EXPECT_TRUE(spilling.bytes() == expected) << "the bytes written so far moved along";
  spilling.useStorage(nullptr);
  EXPECT_EQ(small->released, 1);
}

TEST(LargeAnswer, AnUnsealedFileIsRefused) {
  // Created without MFD_ALLOW_SEALING, so the file has no seal against shrinking and none can be
  // added later.
  platform::FileDescriptor plain(::memfd_create("plain", MFD_CLOEXEC));
  ASSERT_TRUE(plain.valid());
  EXPECT_EQ(LargeAnswer::adopt(std::move(plain)), nullptr);
  EXPECT_EQ(LargeAnswer::adopt(platform::FileDescriptor()), nullptr);
}

TEST(LargeAnswer, ReleaseGivesThePagesBackAndKeepsTheSize) {
  auto host = LargeAnswer::create();
  ASSERT_NE(host, nullptr);
  auto peer = LargeAnswer::adopt(duplicate(host->peerFd()));
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(host->write(std::string(4 << 20, 'd')));
  // st_blocks counts units of 512 bytes whatever the block size of the file system, so the product
  // is the memory actually held.
  EXPECT_GE(statOf(host->peerFd()).st_blocks * 512, 4 << 20);
  host->release();
  EXPECT_EQ(statOf(host->peerFd()).st_blocks, 0);
  EXPECT_EQ(statOf(host->peerFd()).st_size, 4 << 20);
  // What a stale reader finds there is zeros, not a fault.
  EXPECT_EQ(peer->read(4 << 20)[(4 << 20) - 1], '\0');
}

}  // namespace
}  // namespace tavrin::bridge
