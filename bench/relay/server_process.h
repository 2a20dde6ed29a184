// A server executable run as a child of the benchmark, listening on a loopback port, with the
// figures the benchmark reads about it from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace relay_bench {

class ServerProcess {
 public:
  // Runs the command that `argvFor` gives for a free port, with only `env` as its environment
  // and its output appended to `logPath`, until it accepts connections. A child that ends
  // before that (another program took the port meanwhile) is started again on another port.
  // Throws when no attempt succeeds.
  ServerProcess(const std::function<std::vector<std::string>(std::uint16_t port)>& argvFor,
                const std::vector<std::string>& env, const std::string& logPath);
  // Stops the child: SIGTERM, and SIGKILL when it has not ended after a few seconds.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }

  // A size field of /proc/<pid>/status ("VmRSS", "VmHWM") in bytes.
  std::uint64_t statusBytes(const std::string& field) const;
  // Sets the peak resident size (VmHWM) back to the current one.
  void resetPeak() const;
  // User plus system CPU time the child has used so far.
  double cpuSeconds() const;

 private:
  void stop();

  pid_t pid_ = 0;
  std::uint16_t port_ = 0;
};

}  // namespace relay_bench
