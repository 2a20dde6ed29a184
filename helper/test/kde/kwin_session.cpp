/*
 * Starts a headless KWin inside the session's folder, on a private session bus, and returns once
 * it owns its bus name and its Wayland socket exists. The environment list belongs to the
 * session's process object and is edited in stages: display variables are blank while KWin starts,
 * and the real socket name goes in once it is up. Applications launched later go through that same
 * object.
 */
#include "helper/test/kde/kwin_session.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "common/testing/subprocess.h"

namespace helper_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kKWinBinary = "/usr/bin/kwin_wayland";
constexpr const char* kWaylandSocket = "wayland-velto";

}  // namespace

std::unique_ptr<KWinSession> KWinSession::start(std::string& whyNot) {
  if (::access(kKWinBinary, X_OK) != 0) {
    whyNot = "kwin_wayland is not installed (scripts/install-deps installs kwin-wayland)";
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot build it. From here on, an early return
  // destroys the session along with what it started.
  std::unique_ptr<KWinSession> session(new KWinSession());
  auto& processes = session->processes_;
  const auto& dir = session->folder();
  auto& env = processes.environment();
  processes.addUserFolders();
  // The screen locker would lock the idle session, and KWin takes no screenshots then.
  std::ofstream(dir / "config/kscreenlockerrc")
      << "[Daemon]\nAutolock=false\nLockOnResume=false\nTimeout=0\n";
  // The replacement after start-up looks for this exact "WAYLAND_DISPLAY=" text, so both places
  // must be changed together.
  env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "VELTO_SIM_SCENE="});
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + processes.startBus("bus"));

  const auto kwin = dir / "kwin_wayland";
  fs::copy_file(kKWinBinary, kwin);
  fs::permissions(kwin, fs::perms::owner_all);
  // KWin picks the X server's display itself and tells it only to the programs it starts (each
  // given as one command line): the one started here writes it down.
  const auto xDisplayFile = dir / "xwayland-display";
  const pid_t pid = processes.start(
      {kwin.string(), "--virtual", "--width", "1280", "--height", "800", "--socket", kWaylandSocket,
       "--xwayland", "--", "/bin/sh -c 'echo $DISPLAY > " + xDisplayFile.string() + "'"},
      "kwin");
  const bool up = waitUntil(
      [&] {
        // A KWin that has exited ends the wait at once instead of using up the 30 seconds; the
        // check after the wait tells this from success.
        if (!processes.running(pid)) return true;
        auto owner = testing_support::runProcess(
            {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.GetNameOwner", "string:org.kde.KWin"},
            {.input = {}, .env = env, .timeout = 5s});
        return owner.exitCode == 0 && fs::exists(dir / "run" / kWaylandSocket);
      },
      30s);
  if (!up || !processes.running(pid)) {
    whyNot = "KWin cannot start here; its log says: " + processes.log("kwin");
    return nullptr;
  }
  std::replace(env.begin(), env.end(), std::string("WAYLAND_DISPLAY="),
               std::string("WAYLAND_DISPLAY=") + kWaylandSocket);
  // The result is ignored on purpose of the interface: without an X server the string stays empty
  // and the session is still returned.
  waitUntil(
      [&] { return static_cast<bool>(std::ifstream(xDisplayFile) >> session->xwaylandDisplay_); },
      30s);
  return session;
}

pid_t KWinSession::launch(const std::vector<std::string>& argv, const std::string& name,
                          const std::vector<std::string>& extraEnv) {
  return processes_.start(argv, name, extraEnv);
}

std::filesystem::path KWinSession::helperSetUp() const {
  return folder() / "share/applications/velto-cu-helper.desktop";
}

}  // namespace helper_test
