#include "channel/large_answer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tavrin::bridge {
namespace {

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
  auto peer = LargeAnswer::adopt(duplicate(host->fd()));
  ASSERT_NE(peer, nullptr);
  std::string large(3 << 20, 'a');
  large[0] = '\0';
  large.back() = '\xff';
  ASSERT_TRUE(host->write(large));
  EXPECT_TRUE(peer->read(large.size()) == large);
  EXPECT_TRUE(peer->read(large.size() + 1).empty()) << "beyond the file is never read";
  // A shorter answer after it: the file keeps its size and the start holds the new answer.
  ASSERT_TRUE(host->write("short"));
  EXPECT_EQ(peer->read(5), "short");
  EXPECT_EQ(static_cast<size_t>(statOf(host->fd()).st_size), large.size());
}

TEST(LargeAnswer, TheWebProcessCannotShrinkTheFileUnderTheApplication) {
  auto host = LargeAnswer::create();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->write(std::string(1 << 20, 'b')));
  platform::FileDescriptor peer = duplicate(host->fd());
  EXPECT_NE(::ftruncate(peer.get(), 0), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(::fcntl(peer.get(), F_ADD_SEALS, F_SEAL_GROW), 0) << "no seal can be added";
  // A peer that grew the file does not stop the application from writing into it.
  ASSERT_EQ(::ftruncate(peer.get(), 8 << 20), 0);
  EXPECT_TRUE(host->write(std::string(2 << 20, 'c')));
}

TEST(LargeAnswer, AnUnsealedFileIsRefused) {
  platform::FileDescriptor plain(::memfd_create("plain", MFD_CLOEXEC));
  ASSERT_TRUE(plain.valid());
  EXPECT_EQ(LargeAnswer::adopt(std::move(plain)), nullptr);
  EXPECT_EQ(LargeAnswer::adopt(platform::FileDescriptor()), nullptr);
}

TEST(LargeAnswer, ReleaseGivesThePagesBackAndKeepsTheSize) {
  auto host = LargeAnswer::create();
  ASSERT_NE(host, nullptr);
  auto peer = LargeAnswer::adopt(duplicate(host->fd()));
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(host->write(std::string(4 << 20, 'd')));
  EXPECT_GE(statOf(host->fd()).st_blocks * 512, 4 << 20);
  host->release();
  EXPECT_EQ(statOf(host->fd()).st_blocks, 0);
  EXPECT_EQ(statOf(host->fd()).st_size, 4 << 20);
  // What a stale reader finds there is zeros, not a fault.
  EXPECT_EQ(peer->read(4 << 20)[(4 << 20) - 1], '\0');
}

}  // namespace
}  // namespace tavrin::bridge
