/*
 * Starts a program through posix_spawn and keeps its pid until the exit status is read. start()
 * turns the request into C arrays, file actions and signal attributes; both status readers go
 * through collect(). The flag reaped_ ties the methods together: while it is false a waitpid is
 * still owed, and the destructor passes that duty to a thread.
 */
#include "app/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace tavrin::app {

namespace {
// posix_spawn wants NUL-terminated arrays of mutable C strings; these point into `texts`.
std::vector<char*> cStringArray(std::vector<std::string>& texts) {
  std::vector<char*> array;
  array.reserve(texts.size() + 1);
  for (std::string& text : texts) array.push_back(text.data());
  // posix_spawn finds the end of the array by this null; an empty list gives an array holding
  // nothing else.
  array.push_back(nullptr);
  return array;
}

void throwIfFailed(int result, const std::string& what) {
  if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

class SpawnFileActions {
 public:
  SpawnFileActions() { throwIfFailed(posix_spawn_file_actions_init(&actions_), "file actions"); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child starts with every signal at its default action and none blocked, whatever the
// application changed for itself (an ignored SIGPIPE, for one, would survive the exec).
class SpawnAttributes {
 public:
  SpawnAttributes() {
    throwIfFailed(posix_spawnattr_init(&attributes_), "spawn attributes");
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // Without these flags posix_spawn ignores both signal sets stored above.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Exit code 3 gives 3 and death by SIGKILL gives 9, so exit code 9 and signal 9 read alike. Only
// ended children come here, as collect() never asks waitpid for stopped ones.
int statusOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}
}  // namespace

ChildProcess ChildProcess::start(const ChildProcessRequest& request) {
  // By convention argv[0] is the program itself, so the request's arguments start at argv[1].
  std::vector<std::string> argumentTexts{request.program};
  argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv = cStringArray(argumentTexts);
  std::vector<std::string> environmentTexts =
      request.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp = cStringArray(environmentTexts);

  SpawnFileActions actions;
  if (request.workingDirectory)
    throwIfFailed(
        posix_spawn_file_actions_addchdir_np(actions.get(), request.workingDirectory->c_str()),
        "cannot use the working directory " + *request.workingDirectory);
  SpawnAttributes attributes;
  pid_t pid = -1;
  // An environment that is given but empty starts the child with no variables at all; only an
  // absent one passes the parent's `environ`.
  int result = posix_spawn(&pid, request.program.c_str(), actions.get(), attributes.get(),
                           argv.data(), request.environment ? envp.data() : environ);
  std::string context = "cannot start " + request.program;
  if (request.workingDirectory) context += " in " + *request.workingDirectory;
  throwIfFailed(result, context);
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_) {
  // The moved-from object no longer owns the child: its destructor starts no thread, and collect()
  // on it throws.
  other.reaped_ = true;
}

ChildProcess::~ChildProcess() {
  if (reaped_) return;
  pid_t pid = pid_;
  // Without a SIGCHLD handler nobody else collects this child; a thread that waits for exactly
  // this pid does, and ends with it.
  std::thread([pid] {
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::optional<int> ChildProcess::collect(int options) {
  // Once reaped, the pid may belong to another process, so it must not be waited for again.
  if (reaped_) throw std::system_error(ECHILD, std::generic_category(), "status already collected");
  int waitStatus = 0;
  pid_t answer;
  do {
    answer = waitpid(pid_, &waitStatus, options);
  } while (answer < 0 && errno == EINTR);
  if (answer < 0) {
    int failure = errno;
    reaped_ = true;
    throw std::system_error(failure, std::generic_category(),
                            "cannot read the status of process " + std::to_string(pid_));
  }
  // Zero comes only with WNOHANG, for a child still running; reaped_ stays false and the status
  // can be asked for again.
  if (answer == 0) return std::nullopt;
  reaped_ = true;
  return statusOf(waitStatus);
}

// Options 0 make waitpid block until the child ends, so collect() never answers none here and the
// dereference holds.
int ChildProcess::waitUntilExit() { return *collect(0); }

std::optional<int> ChildProcess::statusIfEnded() { return collect(WNOHANG); }

}  // namespace tavrin::app
