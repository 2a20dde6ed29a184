// A headless Wayland compositor's session for tests of the helper's desktop backends: its
// processes and environment, native applications launched into it, and runs of the built
// helper (HELPER_PATH) in it. Each compositor's harness derives from it.
#pragma once

#include <sys/types.h>

#include <boost/json/object.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/subprocess.h"
#include "helper/test/support/session_processes.h"

namespace helper_test {

class WaylandSession {
 public:
  virtual ~WaylandSession() = default;
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  const std::vector<std::string>& environment() const { return processes_.environment(); }
  const std::filesystem::path& folder() const { return processes_.folder(); }

  // Starts `argv` natively on the compositor with `extraEnv`, its output going to `<name>.log`;
  // returns its pid once the compositor has what the suites wait for.
  virtual pid_t launch(const std::vector<std::string>& argv, const std::string& name,
                       const std::vector<std::string>& extraEnv = {}) = 0;

  // What `permissions` with "prompt" installs so that the helper may capture on this desktop.
  virtual std::filesystem::path helperSetUp() const = 0;

  // A run of the built helper in the session, one command.
  testing_support::ProcessResult run(const std::string& cmd,
                                     const boost::json::object& args = {}) const;
  // The reply's "result"; fails the test when the reply is not a successful JSON object.
  boost::json::object result(const std::string& cmd, const boost::json::object& args = {}) const;

 protected:
  explicit WaylandSession(std::string_view folderPrefix) : processes_(folderPrefix) {}

  // Ended in reverse order of starting: the applications first, the buses last.
  SessionProcesses processes_;
};

}  // namespace helper_test
