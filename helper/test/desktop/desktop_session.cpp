/*
 * Brings up a private X11 session for the tests and lets them talk to the helper and the probe
 * inside it. Each start-up step extends the one environment held by `processes_`, which later
 * steps and helper runs read, so the display must come first, then the bus, the window manager and
 * the probe. Commands go out as separate helper processes answering in JSON, while the probe
 * reports through a log file that is polled.
 */
#include "helper/test/desktop/desktop_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>
#include <stdexcept>

namespace helper_test {

using namespace std::chrono_literals;

// Only a missing Xvfb or an exception from startDisplay() becomes a null result with a reason;
// exceptions from the later steps reach the caller, and the `unique_ptr` then destroys the
// half-started session.
std::unique_ptr<DesktopSession> DesktopSession::start(std::string& whyNot, bool windowManager) {
  if (!onPath("Xvfb")) {
    whyNot = "Xvfb is not installed (scripts/install-deps installs it)";
    return nullptr;
  }
  std::unique_ptr<DesktopSession> session(new DesktopSession());
  try {
    session->startDisplay();
  } catch (const std::exception& e) {
    whyNot = std::string("Xvfb cannot start: ") + e.what();
    return nullptr;
  }
  session->startBus();
  // Asking for a window manager does not guarantee one: without openbox on the path the session
  // goes on without it.
  if (windowManager) session->startWindowManager();
  session->startProbe();
  return session;
}

DesktopSession::~DesktopSession() = default;

void DesktopSession::startDisplay() {
  // Xvfb picks a free display itself and writes its number to the descriptor we give it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  processes_.start({"Xvfb", "-displayfd", std::to_string(report[1]), "-screen", "0", "1280x800x24",
                    "-nolisten", "tcp", "+extension", "Composite",
                    // Without it the server resets whenever its last client leaves, and a
                    // client connecting meanwhile (openbox while the start-up check's xprop
                    // leaves) is refused.
                    "-noreset"},
                   "xvfb", {}, report[1]);
  ::close(report[1]);
  std::string number;
  // With our copy of the write end closed, a read can report end of file once Xvfb is gone,
  // instead of waiting out the deadline.
  pollfd wait{report[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The number may arrive in pieces, so only the newline proves it complete: "1" followed by "2\n"
  // is display 12, not 1. Polling in 100 ms slices keeps the deadline checked while nothing
  // arrives.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[16];
    const auto n = ::read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  if (number.find('\n') == std::string::npos) {
    throw std::runtime_error("no display reported; its log says: " + processes_.log("xvfb"));
  }
  // `stoi` stops at the newline: "99\n" gives 99, and display() then answers ":99".
  displayNumber_ = std::stoi(number);

  auto& env = processes_.environment();
  env.push_back("DISPLAY=" + display());
  processes_.addUserFolders();
  env.insert(env.end(),
             {"VELTO_PROBE_LOG=" + (folder() / "probe.jsonl").string(),
              "VELTO_SIM_SCENE=", "NO_AT_BRIDGE=", "GTK_A11Y=", "GDK_BACKEND=x11",
              // Sanitizer builds: leaks inside the accessibility libraries are not ours to report.
              std::string("LSAN_OPTIONS=suppressions=") + VELTO_LSAN_SUPPRESSIONS +
                  ":print_suppressions=0"});
}

void DesktopSession::startBus() {
  processes_.environment().push_back("DBUS_SESSION_BUS_ADDRESS=" + processes_.startBus("bus"));
}

void DesktopSession::startWindowManager() {
  // Without a window manager the helper falls back to the root window's children; with one
  // it reads the manager's stacking list, the usual case on a desktop.
  if (!onPath("openbox")) return;
  processes_.start({"openbox", "--sm-disable"}, "wm");
  const bool managed = waitUntil(
      [&] {
        auto probe =
            testing_support::runProcess({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"},
                                        {.input = {}, .env = environment(), .timeout = 5s});
        // xprop can exit with 0 for a property that is not set, so its output must name a window
        // as well.
        return probe.exitCode == 0 && probe.out.find("window id") != std::string::npos;
      },
      10s);
  if (!managed) {
    throw std::runtime_error("openbox did not start: " + processes_.log("wm") +
                             "; the display server says: " + processes_.log("xvfb"));
  }
}

void DesktopSession::addDesktopEntry(const std::string& id, const std::string& name,
                                     const std::string& exec, const std::string& wmClass) const {
  // The stream creates no folders, so share/applications must exist by now. The values are written
  // unescaped and must each fit on one line.
  std::ofstream(folder() / "share/applications" / (id + ".desktop"))
      << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
      << "\nStartupWMClass=" << wmClass << "\n";
}

void DesktopSession::startProbe() {
  addDesktopEntry(kProbeBundleId, kProbeName, std::string("/usr/bin/python3 ") + VELTO_PROBE_APP,
                  "velto-probe");
  // The probe is started directly, not through its entry, which lets the helper find it by id.
  probePid_ = launch({"/usr/bin/python3", VELTO_PROBE_APP}, "probe");
  auto ready =
      waitForProbeEvent([](const boost::json::object& e) { return e.at("event") == "ready"; }, 30s);
  if (!ready) throw std::runtime_error("the probe did not start: " + processes_.log("probe"));
}

pid_t DesktopSession::launch(const std::vector<std::string>& argv, const std::string& name) {
  return processes_.start(argv, name);
}

testing_support::ProcessResult DesktopSession::run(const std::string& cmd,
                                                   const boost::json::object& args) const {
  return testing_support::runProcess({HELPER_PATH, cmd, boost::json::serialize(args)},
                                     {.input = {}, .env = environment(), .timeout = 60s});
}

// A non-zero exit fails the test but the output is still parsed; without a JSON object the caller
// gets an empty one, on which `at` throws.
boost::json::object DesktopSession::reply(const std::string& cmd,
                                          const boost::json::object& args) const {
  auto result = run(cmd, args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  boost::system::error_code error;
  auto value = boost::json::parse(result.out, error);
  if (error || !value.is_object()) {
    ADD_FAILURE() << cmd << " replied with no JSON object: " << result.out << result.err;
    return {};
  }
  return value.as_object();
}

// Reads the whole log afresh on each call. A line still being written does not parse and is
// skipped, to be picked up by a later call; a missing file gives no events.
std::vector<boost::json::object> DesktopSession::probeEvents() const {
  std::vector<boost::json::object> events;
  std::ifstream in(folder() / "probe.jsonl");
  for (std::string line; std::getline(in, line);) {
    boost::system::error_code error;
    auto value = boost::json::parse(line, error);
    if (!error && value.is_object()) events.push_back(value.as_object());
  }
  return events;
}

// Reports logged before the call count too, and the earliest match wins, so `match` must tell a
// new report from an old one of the same kind. Empty when the limit passes.
std::optional<boost::json::object> DesktopSession::waitForProbeEvent(
    const std::function<bool(const boost::json::object&)>& match,
    std::chrono::milliseconds limit) const {
  std::optional<boost::json::object> found;
  waitUntil(
      [&] {
        for (auto& event : probeEvents()) {
          if (match(event)) {
            found = std::move(event);
            return true;
          }
        }
        return false;
      },
      limit, 20ms);
  return found;
}

}  // namespace helper_test
