/*
 * Builds a private X11 desktop out of child processes, runs the helper in it and reads back what
 * the probe reports. Xvfb comes first and gives the display number, from which `env_` is built;
 * the session bus then adds its address, and programs started later are given that environment.
 * Children are kept in starting order in `children_`, and their logs and the probe's reports lie
 * in `dir_`. Helper commands go out as one-shot processes, while the probe answers through a
 * JSON-lines file that is polled.
 */
#include "helper/test/desktop/desktop_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "common/testing/files.h"

namespace helper_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::readFile;

// Walks PATH entry by entry. With "/usr/bin:/bin" the first colon is at 8, so the second entry
// starts at 9; no further colon is found, `end` is clipped to the size, 13, and `start` becomes
// 14, which ends the loop.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Polls `ready` every 20 ms until it holds or `limit` passes.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so even a zero limit gives it one try. A slow
  // `ready` can overrun the limit, as it is not interrupted.
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace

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
  // From here failures leave as exceptions, and `session` ends the children already started on the
  // way out. The bus has to precede the window manager and the probe, because its address joins
  // `env_` only once it is up.
  session->startBus();
  if (windowManager) session->startWindowManager();
  session->startProbe();
  return session;
}

// The standard library does not promise in which order a vector destroys its elements, so they are
// popped from the back one by one. `dir_` is destroyed after this body, when the children no
// longer use it.
DesktopSession::~DesktopSession() {
  while (!children_.empty()) children_.pop_back();
}

void DesktopSession::startDisplay() {
  // Xvfb picks a free display itself and writes its number to the descriptor we give it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  testing_support::ChildOptions options;
  options.outputPath = (dir_.path() / "xvfb.log").string();
  options.inheritedFd = report[1];
  children_.push_back(std::make_unique<testing_support::ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(report[1]), "-screen", "0",
                               "1280x800x24", "-nolisten", "tcp", "+extension", "Composite",
                               // Without it the server resets whenever its last client leaves,
                               // and a client connecting meanwhile (openbox while the start-up
                               // check's xprop leaves) is refused.
                               "-noreset"},
      options));
  ::close(report[1]);
  std::string number;
  pollfd wait{report[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The number may arrive in pieces, so only the newline shows that it is whole: "9" alone could
  // still become "99".
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    // Short waits of 100 ms let the loop look at the deadline again; a timeout and an interrupted
    // call are both simply retried.
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[16];
    const auto n = ::read(report[0], buffer, sizeof buffer);
    // Our copy of the write end is closed above, so if Xvfb exits early the read returns 0 and the
    // wait ends at once, not after 10 s.
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  if (number.find('\n') == std::string::npos) {
    throw std::runtime_error("no display reported; its log says: " +
                             readFile(dir_.path() / "xvfb.log"));
  }
  // `stoi` stops at the newline: "99\n" gives 99, and `display()` then returns ":99".
  displayNumber_ = std::stoi(number);

  for (const auto* sub : {"home", "share/applications", "config", "run"}) {
    fs::create_directories(dir_.path() / sub);
  }
  fs::permissions(dir_.path() / "run", fs::perms::owner_all);
  // Replaces the whole list, so it must run before startBus() appends to it. The folders match
  // those created above, and probe.jsonl is the file probeEvents() reads.
  env_ = {"DISPLAY=" + display(), "HOME=" + (dir_.path() / "home").string(),
          "XDG_DATA_HOME=" + (dir_.path() / "share").string(),
          "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
          "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string(),
          "VELTO_PROBE_LOG=" + (dir_.path() / "probe.jsonl").string(),
          "VELTO_SIM_SCENE=", "NO_AT_BRIDGE=", "GTK_A11Y=", "GDK_BACKEND=x11",
          // Sanitizer builds: leaks inside the accessibility libraries are not ours to report.
          std::string("LSAN_OPTIONS=suppressions=") + VELTO_LSAN_SUPPRESSIONS +
              ":print_suppressions=0"};
}

void DesktopSession::startBus() {
  const auto socket = dir_.path() / "bus";
  testing_support::ChildOptions options;
  options.env = env_;
  options.outputPath = (dir_.path() / "bus.log").string();
  children_.push_back(std::make_unique<testing_support::ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--address=unix:path=" + socket.string()},
      options));
  // The socket file appearing is taken as the sign that the bus is up.
  if (!waitUntil([&] { return fs::exists(socket); }, 10s)) {
    throw std::runtime_error("the session bus did not start: " + readFile(dir_.path() / "bus.log"));
  }
  env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket.string());
}

void DesktopSession::startWindowManager() {
  // Without a window manager the helper falls back to the root window's children; with one
  // it reads the manager's stacking list, the usual case on a desktop.
  if (!onPath("openbox")) return;
  testing_support::ChildOptions options;
  options.env = env_;
  options.outputPath = (dir_.path() / "wm.log").string();
  children_.push_back(std::make_unique<testing_support::ChildProcess>(
      std::vector<std::string>{"openbox", "--sm-disable"}, options));
  // xprop can exit with 0 when the property is missing, so its output must also name a window. An
  // attempt begun just before the 10 s are over may add up to 5 s.
  const bool managed = waitUntil(
      [&] {
        auto probe =
            testing_support::runProcess({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"},
                                        {.input = {}, .env = env_, .timeout = 5s});
        return probe.exitCode == 0 && probe.out.find("window id") != std::string::npos;
      },
      10s);
  if (!managed) {
    throw std::runtime_error("openbox did not start: " + readFile(dir_.path() / "wm.log") +
                             "; the display server says: " + readFile(dir_.path() / "xvfb.log"));
  }
}

void DesktopSession::addDesktopEntry(const std::string& id, const std::string& name,
                                     const std::string& exec, const std::string& wmClass) const {
  // The temporary stream is closed at the end of this statement, so the entry is complete on disk
  // before the caller goes on. An existing entry with the same id is overwritten.
  std::ofstream(dir_.path() / "share/applications" / (id + ".desktop"))
      << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
      << "\nStartupWMClass=" << wmClass << "\n";
}

void DesktopSession::startProbe() {
  addDesktopEntry(kProbeBundleId, kProbeName, std::string("/usr/bin/python3 ") + VELTO_PROBE_APP,
                  "velto-probe");
  // Started directly, not through its desktop entry, so that its pid is known.
  probePid_ = launch({"/usr/bin/python3", VELTO_PROBE_APP}, "probe");
  auto ready =
      waitForProbeEvent([](const boost::json::object& e) { return e.at("event") == "ready"; }, 30s);
  if (!ready)
    throw std::runtime_error("the probe did not start: " + readFile(dir_.path() / "probe.log"));
}

pid_t DesktopSession::launch(const std::vector<std::string>& argv, const std::string& name) {
  testing_support::ChildOptions options;
  options.env = env_;
  options.outputPath = (dir_.path() / (name + ".log")).string();
  children_.push_back(std::make_unique<testing_support::ChildProcess>(argv, options));
  return children_.back()->pid();
}

testing_support::ProcessResult DesktopSession::run(const std::string& cmd,
                                                   const boost::json::object& args) const {
  return testing_support::runProcess({HELPER_PATH, cmd, boost::json::serialize(args)},
                                     {.input = {}, .env = env_, .timeout = 60s});
}

// A non-zero exit is recorded as a failure but the output is still parsed. Unparsable output gives
// an empty object, so look keys up with `if_contains` before using `at`.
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

// Reads the whole file anew on each call. A line the probe is still writing, such as
// `{"event":"rea`, does not parse and is left out until a later call finds it finished; a missing
// file gives no events.
std::vector<boost::json::object> DesktopSession::probeEvents() const {
  std::vector<boost::json::object> events;
  std::ifstream in(dir_.path() / "probe.jsonl");
  for (std::string line; std::getline(in, line);) {
    boost::system::error_code error;
    auto value = boost::json::parse(line, error);
    if (!error && value.is_object()) events.push_back(value.as_object());
  }
  return events;
}

// Searches from the first report, so one written before the call also matches. `match` sees the
// same events again on each poll and should have no side effects; the result is empty when the
// limit passes.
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
      limit);
  return found;
}

}  // namespace helper_test
