/*
 * Builds a private desktop for tests: a temporary folder for home, configuration and runtime
 * files, a session bus and a compositor with a virtual screen. The order in start matters, because
 * both processes take an environment that points into the folder and the compositor is probed over
 * the bus. That environment then goes to the applications and helper commands run later. Processes
 * are kept in one list in starting order, which the destructor empties from the back.
 */
#include "helper/test/desktop/kwin_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "common/testing/files.h"
#include "helper/test/helper_process.h"

namespace helper_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::readFile;

constexpr const char* kKWinBinary = "/usr/bin/kwin_wayland";
constexpr const char* kWaylandSocket = "wayland-velto";

// Tests the condition before the clock, so it runs at least once even with a zero limit. The limit
// is not exact: a slow check or the last 50 ms sleep can carry the return past it.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace

std::unique_ptr<KWinSession> KWinSession::start(std::string& whyNot) {
  if (::access(kKWinBinary, X_OK) != 0) {
    whyNot = "kwin_wayland is not installed (scripts/install-deps installs kwin-wayland)";
    return nullptr;
  }
  std::unique_ptr<KWinSession> session(new KWinSession());
  const auto& dir = session->dir_.path();
  for (const auto* sub : {"home", "share/applications", "config", "cache", "run"}) {
    fs::create_directories(dir / sub);
  }
  // Replaces the mode with owner-only access, which the runtime directory (XDG_RUNTIME_DIR) is
  // required to have.
  fs::permissions(dir / "run", fs::perms::owner_all);
  // The screen locker would lock the idle session, and KWin takes no screenshots then.
  std::ofstream(dir / "config/kscreenlockerrc")
      << "[Daemon]\nAutolock=false\nLockOnResume=false\nTimeout=0\n";
  const auto bus = dir / "bus";
  session->env_ = {"HOME=" + (dir / "home").string(),
                   "XDG_DATA_HOME=" + (dir / "share").string(),
                   "XDG_CONFIG_HOME=" + (dir / "config").string(),
                   "XDG_CACHE_HOME=" + (dir / "cache").string(),
                   "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string(),
                   "DISPLAY=",
                   "WAYLAND_DISPLAY=",
                   "VELTO_SIM_SCENE="};

  testing_support::ChildOptions busOptions;
  busOptions.env = session->env_;
  busOptions.outputPath = (dir / "bus.log").string();
  session->children_.push_back(std::make_unique<testing_support::ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--address=unix:path=" + bus.string()},
      busOptions));
  // The bus counts as ready once its socket file exists. A bus that fails throws, while a KWin
  // that fails only sets whyNot, so the former is not mistaken for a reason to skip.
  if (!waitUntil([&] { return fs::exists(bus); }, 10s)) {
    throw std::runtime_error("the session bus did not start: " + readFile(dir / "bus.log"));
  }

  const auto kwin = dir / "kwin_wayland";
  // Copies the contents and mode but not the extended attributes, where Linux keeps file
  // capabilities.
  fs::copy_file(kKWinBinary, kwin);
  fs::permissions(kwin, fs::perms::owner_all);
  testing_support::ChildOptions kwinOptions;
  kwinOptions.env = session->env_;
  kwinOptions.outputPath = (dir / "kwin.log").string();
  session->children_.push_back(std::make_unique<testing_support::ChildProcess>(
      std::vector<std::string>{kwin.string(), "--virtual", "--width", "1280", "--height", "800",
                               "--socket", kWaylandSocket},
      kwinOptions));
  const bool up = waitUntil(
      [&] {
        // Ends the wait early when KWin has exited, instead of using up the 30 seconds. True
        // therefore does not yet mean success, and running() is asked again below.
        if (!session->children_.back()->running()) return true;
        auto owner = testing_support::runProcess(
            {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.GetNameOwner", "string:org.kde.KWin"},
            {.input = {}, .env = session->env_, .timeout = 5s});
        // Both signs are needed: the name on the bus shows that KWin answers there, the socket
        // file that Wayland clients can connect.
        return owner.exitCode == 0 && fs::exists(dir / "run" / kWaylandSocket);
      },
      30s);
  if (!up || !session->children_.back()->running()) {
    whyNot = "KWin cannot start here; its log says: " + readFile(dir / "kwin.log");
    return nullptr;
  }
  // Done only now, so that KWin itself started with an empty WAYLAND_DISPLAY. The search matches
  // the whole entry, so it must stay spelled exactly as in the list above.
  std::replace(session->env_.begin(), session->env_.end(), std::string("WAYLAND_DISPLAY="),
               std::string("WAYLAND_DISPLAY=") + kWaylandSocket);
  return session;
}

KWinSession::~KWinSession() {
  while (!children_.empty()) children_.pop_back();
}

// The log name should differ from "bus" and "kwin", whose logs lie in the same folder. The process
// stays owned by the session, and the pid is returned without waiting for a window.
pid_t KWinSession::launch(const std::vector<std::string>& argv, const std::string& name,
                          const std::vector<std::string>& extraEnv) {
  testing_support::ChildOptions options;
  options.env = env_;
  options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
  options.outputPath = (dir_.path() / (name + ".log")).string();
  children_.push_back(std::make_unique<testing_support::ChildProcess>(argv, options));
  return children_.back()->pid();
}

testing_support::ProcessResult KWinSession::run(const std::string& cmd,
                                                const boost::json::object& args) const {
  return runHelper(env_, cmd, args);
}

boost::json::object KWinSession::result(const std::string& cmd,
                                        const boost::json::object& args) const {
  return helperResult(env_, cmd, args);
}

}  // namespace helper_test
