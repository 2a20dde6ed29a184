// Runs a built executable as a child process for tests: bytes in, bytes out, exit status.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or -1 when the process was killed by a signal
  int signal = 0;     // the signal that ended it, if any
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string input;                          // written to standard input, which is then closed
  std::vector<std::string> env;               // "NAME=value" entries added to (or replacing) ours
  std::chrono::milliseconds timeout{60'000};  // the child is killed after this long
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace testing_support
