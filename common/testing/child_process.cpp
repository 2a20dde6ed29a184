/*
 * Starts a program in a process group of its own and ends that group from the destructor. The
 * constructor builds the argument and environment arrays, queues the child's descriptor changes
 * and keeps the pid. After that running() polls with waitpid and records in reaped_ that the child
 * was collected; the destructor goes through it to decide whether anything is left to signal.
 */
#include "common/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "common/testing/environment.h"

namespace testing_support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  auto args = argv;
  auto env = mergedEnvironment(options.env);
  auto argp = pointers(args);
  auto envp = pointers(env);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string output = options.outputPath.empty() ? "/dev/null" : options.outputPath;
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // File actions run in the order they were added, so descriptor 1 is already the output file when
  // descriptor 2 is copied from it.
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  // Our descriptors are close-on-exec; duplicating one onto itself clears that flag for the
  // child only.
  if (options.inheritedFd >= 0) {
    posix_spawn_file_actions_adddup2(&files, options.inheritedFd, options.inheritedFd);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that the end of a test ends whatever it started too.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int error = posix_spawnp(&pid_, argp[0], &files, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  // posix_spawnp returns the error number itself, so errno plays no part here.
  if (error != 0) {
    throw std::runtime_error("cannot start " + argv.front() + ": " + std::strerror(error));
  }
}

bool ChildProcess::running() {
  // Once collected, the pid may be reused by an unrelated process, so it is not waited for again.
  if (reaped_) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended.
  reaped_ = waitpid(pid_, &status, WNOHANG) == pid_;
  return !reaped_;
}

ChildProcess::~ChildProcess() {
  if (!running()) return;
  // A negative pid addresses the whole group, whose id equals the child's pid.
  kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (running()) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace testing_support
