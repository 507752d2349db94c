// A process killed while it writes a data file or flushes the preference store leaves the old
// content or the new one, never a broken file. The writer is a child process that runs the
// window object's own operations in a loop (tests/helpers/stored_data_writer.cpp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/file_descriptor.h"
#include "platform/property_list.h"
#include "tests/unit/temporary_folder.h"

extern char** environ;

namespace tavrin {
namespace {

std::filesystem::path writerProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() /
         "tavrin-stored-data-writer";
}

// Starts the writer and waits until its first round is on disk; answers its process id.
pid_t startWriter(const std::string& mode, const std::filesystem::path& file) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  platform::FileDescriptor readEnd(fds[0]);
  platform::FileDescriptor writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  std::string program = writerProgram().string();
  std::string path = file.string();
  char* argv[] = {program.data(), const_cast<char*>(mode.c_str()), path.data(), nullptr};
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
  writeEnd = platform::FileDescriptor();
  std::string output;
  pollfd ready{readEnd.get(), POLLIN, 0};
  while (output.find("writing\n") == std::string::npos) {
    if (::poll(&ready, 1, 30000) <= 0) throw std::runtime_error("the writer did not start writing");
    char buffer[64];
    ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
    if (got <= 0) throw std::runtime_error("the writer ended: " + output);
    output.append(buffer, static_cast<size_t>(got));
  }
  return pid;
}

// One whole round of the writer: {"round": n, "fill": <one letter chosen by n, repeated>}.
::testing::AssertionResult isWholeRound(const Json& value) {
  if (!value.is_object() || !value.contains("round") || !value.contains("fill"))
    return ::testing::AssertionFailure() << "not a round: " << value.dump().substr(0, 200);
  long round = value["round"].get<long>();
  const std::string& fill = value["fill"].get_ref<const std::string&>();
  if (fill.size() != 256 * 1024 ||
      fill.find_first_not_of(static_cast<char>('a' + round % 26)) != std::string::npos)
    return ::testing::AssertionFailure() << "round " << round << " holds a mixed fill";
  return ::testing::AssertionSuccess();
}

class KilledWhileWriting : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledWhileWriting, LeavesAWholeFile) {
  const std::string mode = GetParam();
  test::TemporaryFolder folder;
  std::filesystem::path file = folder.path() / "stored.plist";
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMs(0, 40);
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    pid_t writer = startWriter(mode, file);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

    std::optional<Json> stored = platform::readPropertyListFile(file);
    ASSERT_TRUE(stored.has_value()) << "kill " << round << " left a file that is no property list";
    if (mode == "data") {
      ASSERT_TRUE(isWholeRound(*stored)) << "kill " << round;
    } else {
      ASSERT_TRUE(stored->contains("sys_lastLaunchTime")) << "kill " << round;
      ASSERT_TRUE(isWholeRound((*stored)["round"])) << "kill " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StoredData, KilledWhileWriting, ::testing::Values("data", "preferences"));

}  // namespace
}  // namespace tavrin
