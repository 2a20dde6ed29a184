/*
 * Runs a child process with one pipe on its standard input and another on its standard output. The
 * parent closes its copies of the child's ends first, since an open write end here would keep the
 * output from ever reaching its end. It then writes the input, closes that pipe so the tool sees
 * the end, collects the output, and reaps the child for its status.
 */
#include "helper/platform/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/posix/write_all.h"

extern char** environ;

namespace platform {
namespace {

// Reads `fd` to its end; false when `deadline` came first.
bool readToEnd(int fd, std::chrono::steady_clock::time_point deadline, std::string& out) {
  for (;;) {
    // Worked out anew each round, so interrupted or repeated waits do not stretch the deadline.
    // Less than a whole millisecond left truncates to 0 and counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<ToolOutput> runTool(const std::string& executable,
                                  const std::vector<std::string>& arguments, std::string_view input,
                                  std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  int in[2], out[2];
  // Close-on-exec keeps the original pipe ends out of the tool. The copies made by dup2 lack the
  // flag and survive as descriptors 0 and 1.
  if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> args{executable};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  if (error != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return std::nullopt;
  }
  // A tool that stops reading early must not end this process by SIGPIPE: writes to a pipe
  // whose reader is gone fail with EPIPE where SIGPIPE is ignored, as the helper does.
  posix::writeAll(in[1], input);
  ::close(in[1]);
  ToolOutput result;
  // Output read before the deadline is kept. The child is not reaped yet, so its pid cannot have
  // passed to another process; a kill here shows as status 128 + 9 = 137.
  if (!readToEnd(out[0], until, result.output)) ::kill(pid, SIGKILL);
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return result;
}

}  // namespace platform
