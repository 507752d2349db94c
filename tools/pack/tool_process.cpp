/*
 * Runs another program as a child process and collects its exit status and both of its output
 * streams. runTool hands the child the write ends of two pipes, closes its own copies, drains the
 * read ends, and only then waits for the child; runToolChecked turns the result into an error text
 * or nothing. The order matters: a write end left open here would keep drain from ever seeing the
 * end of the stream.
 */
#include "tools/pack/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace tavrin::tools {

namespace {
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    // Close-on-exec keeps these descriptors out of the spawned program; the copies dup2 makes
    // there do not carry the flag. Both ends stay -1 when pipe2 fails.
    if (pipe2(ends, O_CLOEXEC) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// Reads both pipes until the program has closed them, so that neither can fill and block it.
void drain(Pipe& out, Pipe& err, ToolOutput& result) {
  std::array<char, 8192> buffer;
  while (out.read >= 0 || err.read >= 0) {
    // poll ignores an entry whose descriptor is negative, so a pipe already closed needs no
    // special case.
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      Pipe& pipe = i == 0 ? out : err;
      if (pipe.read < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t count = ::read(pipe.read, buffer.data(), buffer.size());
      if (count <= 0) {
        pipe.closeRead();
        continue;
      }
      (i == 0 ? result.output : result.errors).append(buffer.data(), static_cast<size_t>(count));
    }
  }
}
}  // namespace

ToolOutput runTool(const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder) {
  ToolOutput result;
  Pipe out, err;
  // Status stays -1 here and errors stays empty.
  if (out.read < 0 || err.read < 0 || arguments.empty()) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  out.closeWrite();
  err.closeWrite();
  if (failed != 0) {
    result.errors = arguments[0] + " cannot run";
    return result;
  }
  drain(out, err, result);
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is tried again.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<std::string> runToolChecked(const std::vector<std::string>& arguments,
                                          const std::filesystem::path& workingFolder) {
  ToolOutput result = runTool(arguments, workingFolder);
  if (result.status == 0) return std::nullopt;
  // With "strip" as the program and "no such file\n" in errors, the answer is "strip failed: no
  // such file".
  std::string message = arguments[0] + " failed";
  if (!result.errors.empty()) message += ": " + result.errors;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

}  // namespace tavrin::tools
