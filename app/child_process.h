#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrin::app {

// What a child process is started with. The program path is used as it is: no shell and no
// search of the executable path.
struct ChildProcessRequest {
  std::string program;
  std::vector<std::string> arguments;
  // None: the parent's working directory.
  std::optional<std::string> workingDirectory;
  // None: the parent's environment; otherwise the child's whole environment ("NAME=value").
  std::optional<std::vector<std::string>> environment;
};

// A started child process. A child whose status was never collected is not left behind as a
// zombie: the destructor hands it to a detached thread that reaps it once it ends.
class ChildProcess {
 public:
  // Throws std::system_error when the program cannot be started (missing, not executable, a
  // working directory that cannot be entered, ...).
  static ChildProcess start(const ChildProcessRequest& request);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Blocks until the child ends and answers its status: the exit code, or the number of the
  // signal that ended it. Throws std::system_error when the status cannot be had.
  int waitUntilExit();
  // The status as above when the child has ended, none while it is still running.
  std::optional<int> statusIfEnded();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  std::optional<int> collect(int options);

  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace tavrin::app
