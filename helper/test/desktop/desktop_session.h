// Test support for the helper on a real X11 desktop: a private Xvfb display with a session bus
// (which starts the accessibility bus on demand), a window manager when one is installed, and
// the probe application (probe_app.py) with its desktop entry, all ended with the session.
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/testing/child_process.h"
#include "common/testing/subprocess.h"
#include "common/testing/temp_dir.h"

namespace helper_test {

class DesktopSession {
 public:
  // Starts the display, the bus, the window manager and the probe; absent with the reason in
  // `whyNot` when Xvfb is missing or cannot start (tests then skip). Other failures throw.
  // Without `windowManager` the desktop has none, as a bare X server.
  static std::unique_ptr<DesktopSession> start(std::string& whyNot, bool windowManager = true);
  ~DesktopSession();

  // The environment of everything run in the session (DISPLAY, the bus, HOME, XDG folders,
  // the probe's log).
  const std::vector<std::string>& environment() const { return env_; }
  std::string display() const { return ":" + std::to_string(displayNumber_); }
  // The session's own folder, for files the applications open; removed with the session.
  const std::filesystem::path& folder() const { return dir_.path(); }
  // Installs a desktop entry `id` with `name`, the Exec line `exec` and the window class
  // `wmClass` in the session's applications folder, ahead of the system's entries, so that the
  // helper lists and launches it.
  void addDesktopEntry(const std::string& id, const std::string& name, const std::string& exec,
                       const std::string& wmClass) const;
  pid_t probePid() const { return probePid_; }

  // Starts `argv` in the session, its output going to `<name>.log`; it is ended with the
  // session. Returns its pid.
  pid_t launch(const std::vector<std::string>& argv, const std::string& name);

  // One command through the built helper's one-shot form, in the session.
  testing_support::ProcessResult run(const std::string& cmd,
                                     const boost::json::object& args = {}) const;
  // Its reply, parsed; fails the test when it is not one JSON object line.
  boost::json::object reply(const std::string& cmd, const boost::json::object& args = {}) const;

  // The probe's reports so far, in order.
  std::vector<boost::json::object> probeEvents() const;
  // Waits up to `limit` for a report that `match` accepts; returns it.
  std::optional<boost::json::object> waitForProbeEvent(
      const std::function<bool(const boost::json::object&)>& match,
      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  static constexpr const char* kProbeBundleId = "org.velto.Probe";
  static constexpr const char* kProbeName = "Velto Probe";

 private:
  DesktopSession() = default;
  void startDisplay();
  void startBus();
  void startWindowManager();
  void startProbe();

  // Directly under /tmp whatever TMPDIR says: the bus's socket lives in it, and a socket's path
  // may not be longer than 107 bytes. Removed after the children have ended.
  testing_support::TempDir dir_{"velto-desktop", "/tmp"};
  int displayNumber_ = -1;
  std::vector<std::string> env_;
  pid_t probePid_ = 0;
  // Ended in reverse order of starting: the probe first, the display last.
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children_;
};

}  // namespace helper_test
