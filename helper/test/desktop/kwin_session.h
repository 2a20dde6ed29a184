// Test support for the helper on KDE Plasma's Wayland compositor: a headless KWin (run from a
// copy of its binary, which drops the file capability a sandbox may refuse to exec) on a private
// session bus, with applications of each toolkit running natively on it, all ended by pid with
// the session.
#pragma once

#include <boost/json/object.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/child_process.h"
#include "common/testing/subprocess.h"
#include "common/testing/temp_dir.h"

namespace helper_test {

class KWinSession {
 public:
  // Starts the bus and KWin; absent with the reason in `whyNot` when KWin is not installed or
  // cannot start (tests then skip). Other failures throw.
  static std::unique_ptr<KWinSession> start(std::string& whyNot);
  ~KWinSession();

  const std::vector<std::string>& environment() const { return env_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  // Starts `argv` natively on the compositor with `extraEnv`, its output going to
  // `<name>.log`; returns its pid.
  pid_t launch(const std::vector<std::string>& argv, const std::string& name,
               const std::vector<std::string>& extraEnv = {});

  testing_support::ProcessResult run(const std::string& cmd,
                                     const boost::json::object& args = {}) const;
  // The reply's "result"; fails the test when the reply is not a successful JSON object.
  boost::json::object result(const std::string& cmd, const boost::json::object& args = {}) const;

 private:
  KWinSession() = default;

  testing_support::TempDir dir_{"velto-kwin", "/tmp"};
  std::vector<std::string> env_;
  // Ended in reverse order of starting: the applications first, the bus last.
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children_;
};

}  // namespace helper_test
