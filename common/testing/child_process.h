// A long-running child process for tests (a server, a display, an application), ended by the
// destructor.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct ChildOptions {
  std::vector<std::string> env;  // "NAME=value" entries added to (or replacing) ours
  std::string outputPath;        // receives standard output and error; /dev/null when empty
  int inheritedFd = -1;          // a descriptor the child keeps open under its own number
};

class ChildProcess {
 public:
  // Starts `argv` (argv[0] is a path or a name looked up in PATH); throws when it cannot.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // Sends SIGTERM, waits up to two seconds, then SIGKILL.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it still runs (it is reaped once it has ended).
  bool running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace testing_support
