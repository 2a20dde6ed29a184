// Child processes started without a shell: the same on every desktop.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "helper/platform/processes.h"
#include "helper/platform/service_error.h"

extern char** environ;

namespace platform {

// The argument vector starts with the executable itself, as `argv[0]`, so callers pass only the
// real arguments.
int runProcess(const std::string& executable, const std::vector<std::string>& arguments) {
  std::vector<std::string> args{executable};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers refer into `args`, so it must not grow or change until the spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    throw ServiceError("The process “" + executable +
                       "” could not be launched: " + std::strerror(error));
  }
  int status = 0;
  // A signal handler can interrupt the wait; only that case is retried.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw ServiceError(std::string("waiting for a child: ") + std::strerror(errno));
  }
  // A child ended by signal 9 yields 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace platform
