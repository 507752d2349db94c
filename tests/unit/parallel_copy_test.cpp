#include "channel/parallel_copy.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>

namespace tavrin::bridge {
namespace {

// Bytes that differ from piece to piece, so a piece copied to the wrong place or left out
// shows.
std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
  return bytes;
}

void expectCopied(size_t size) {
  std::string from = patterned(size);
  // One byte either side that the copy must not touch.
  std::string to(size + 2, '#');
  copyInParallel(to.data() + 1, from.data(), size);
  EXPECT_EQ(to.front(), '#');
  EXPECT_EQ(to.back(), '#');
  EXPECT_TRUE(to.compare(1, size, from) == 0) << size << " bytes";
}

// Around the size from which threads share the copy, and pieces that do not end evenly.
const size_t kSizes[] = {0,
                         1,
                         (size_t{4} << 20) - 1,
                         size_t{4} << 20,
                         (size_t{4} << 20) + 1,
                         (size_t{16} << 20) + 3,
                         (size_t{5} << 20) - 12345};

TEST(ParallelCopyTest, EveryByteLandsInItsPlaceAndNoneBeyond) {
  for (size_t size : kSizes) expectCopied(size);
}

TEST(ParallelCopyTest, OneUsableProcessorCopiesAlone) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  expectCopied((size_t{16} << 20) + 3);
  sched_setaffinity(0, sizeof saved, &saved);
}

}  // namespace
}  // namespace tavrin::bridge
