// The process environment behind its lock.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::platform {
namespace {

TEST(Environment, SetsReplacesAndRemoves) {
  const std::string name = "TAVRIN_TEST_ENVIRONMENT_VALUE";
  ASSERT_TRUE(Environment::set(name, "first"));
  EXPECT_EQ(Environment::get(name), "first");
  ASSERT_TRUE(Environment::set(name, "second = with spaces"));
  EXPECT_EQ(Environment::get(name), "second = with spaces");
  bool listed = false;
  for (const std::string& entry : Environment::snapshot())
    listed |= entry == name + "=second = with spaces";
  EXPECT_TRUE(listed) << "the snapshot is what a child would get";
  ASSERT_TRUE(Environment::unset(name));
  EXPECT_EQ(Environment::get(name), std::nullopt);
  EXPECT_TRUE(Environment::unset(name)) << "removing a missing variable is no failure";
}

TEST(Environment, RefusesWhatCannotBeAVariable) {
  EXPECT_FALSE(Environment::set("", "value"));
  EXPECT_FALSE(Environment::set("A=B", "value"));
  EXPECT_FALSE(Environment::set(std::string_view("A\0B", 3), "value"));
  EXPECT_FALSE(Environment::set("TAVRIN_TEST_NUL", std::string_view("a\0b", 3)));
  EXPECT_EQ(Environment::get("TAVRIN_TEST_NUL"), std::nullopt);
  EXPECT_EQ(Environment::get("A=B"), std::nullopt);
  EXPECT_FALSE(Environment::unset("A=B"));
}

// One writer adds enough new variables that the C library has to grow its table several times
// while readers walk it. Without the lock readers would touch the freed table (a crash, or an
// address sanitizer report in the sanitizer build).
TEST(Environment, ReadersOnOtherThreadsSeeWholeValuesWhileTheMainThreadWrites) {
  constexpr int kVariables = 3000;
  auto nameOf = [](int i) { return "TAVRIN_TEST_GROW_" + std::to_string(i); };
  auto valueOf = [](int i) { return "value-" + std::to_string(i); };
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      // Bounded, and yielding between rounds so that the writer gets its turns.
      for (int round = 0; round < 200000 && (writing.load() || round < 10); ++round) {
        for (const std::string& entry : Environment::snapshot())
          if (entry.find('=') == std::string::npos) ++torn;
        int i = (round * 7 + r) % kVariables;
        if (auto value = Environment::get(nameOf(i)); value && *value != valueOf(i)) ++torn;
        std::this_thread::yield();
      }
    });
  }
  for (int i = 0; i < kVariables; ++i) Environment::set(nameOf(i), valueOf(i));
  writing = false;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  for (int i = 0; i < kVariables; ++i) {
    EXPECT_EQ(Environment::get(nameOf(i)), valueOf(i));
    Environment::unset(nameOf(i));
  }
}

}  // namespace
}  // namespace tavrin::platform
