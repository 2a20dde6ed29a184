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

#include "common/testing/subprocess.h"
#include "helper/test/support/session_processes.h"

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
  const std::vector<std::string>& environment() const { return processes_.environment(); }
  std::string display() const { return ":" + std::to_string(displayNumber_); }
  // The session's own folder, for files the applications open; removed with the session.
  const std::filesystem::path& folder() const { return processes_.folder(); }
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
  DesktopSession() : processes_("velto-desktop") {}
  void startDisplay();
  void startBus();
  void startWindowManager();
  void startProbe();

  // Ended in reverse order of starting: the probe first, the display last.
  SessionProcesses processes_;
  int displayNumber_ = -1;
  pid_t probePid_ = 0;
};

}  // namespace helper_test
