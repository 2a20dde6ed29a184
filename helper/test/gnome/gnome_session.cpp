#include "helper/test/gnome/gnome_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "common/testing/files.h"
#include "helper/platform/gnome/extension_install.h"
#include "helper/platform/service_error.h"
#include "helper/test/helper_process.h"

namespace helper_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::gnome::ShellWindow;
using testing_support::readFile;

constexpr const char* kWaylandDisplay = "wayland-velto";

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

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

void setInThisProcess(const std::string& entry) {
  const auto eq = entry.find('=');
  ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
}

}  // namespace

std::unique_ptr<GnomeSession> GnomeSession::start(std::string& whyNot) {
  for (const char* program : {"gnome-shell", "pipewire", "wireplumber", "dbus-daemon"}) {
    if (!onPath(program)) {
      whyNot = std::string(program) + " is not installed (scripts/install-deps installs it)";
      return nullptr;
    }
  }
  std::unique_ptr<GnomeSession> session(new GnomeSession());
  session->startBuses();
  // As `permissions` does it, before the shell reads its settings at login.
  platform::gnome::installShellExtension(session->dataHome());
  session->startMedia();
  if (!session->startShell()) {
    whyNot = "gnome-shell cannot start here; its log says: " +
             readFile(session->folder() / "gnome-shell.log");
    return nullptr;
  }
  return session;
}

GnomeSession::~GnomeSession() {
  bus_.reset();
  sharedBus_.reset();
  while (!children_.empty()) children_.pop_back();
}

void GnomeSession::startChild(const std::vector<std::string>& argv, const std::string& name,
                              const std::vector<std::string>& extraEnv) {
  testing_support::ChildOptions options;
  options.env = env_;
  options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
  options.outputPath = (dir_.path() / (name + ".log")).string();
  children_.push_back(std::make_unique<testing_support::ChildProcess>(argv, options));
}

void GnomeSession::startBuses() {
  for (const auto* sub : {"home", "share", "config", "run"}) {
    fs::create_directories(dir_.path() / sub);
  }
  fs::permissions(dir_.path() / "run", fs::perms::owner_all);
  env_ = {"HOME=" + (dir_.path() / "home").string(),
          "XDG_DATA_HOME=" + dataHome().string(),
          "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
          "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string(),
          std::string("WAYLAND_DISPLAY=") + kWaylandDisplay,
          "XDG_SESSION_TYPE=wayland",
          "XDG_CURRENT_DESKTOP=GNOME",
          "DISPLAY=",
          "VELTO_SIM_SCENE=",
          "NO_AT_BRIDGE=",
          "GTK_A11Y=atspi"};
  // GNOME Shell exits without a system bus to reach logind on: a second private bus stands in.
  for (const auto* name : {"bus", "system-bus"}) {
    const auto socket = dir_.path() / name;
    startChild({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                "--address=unix:path=" + socket.string()},
               name);
    if (!waitUntil([&] { return fs::exists(socket); }, 10s)) {
      throw std::runtime_error(std::string("the bus did not start: ") +
                               readFile(dir_.path() / (std::string(name) + ".log")));
    }
  }
  env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_.path() / "bus").string());
  env_.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (dir_.path() / "system-bus").string());
  for (const auto& entry : env_) setInThisProcess(entry);
  ::unsetenv("DISPLAY");
  bus_ = platform::gnome::connectSessionBus();
  // GLib's shared connection, which GSettings uses, raises SIGTERM in this process when its bus
  // ends: the session's end would end the test.
  sharedBus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!sharedBus_) throw std::runtime_error("cannot reach the session bus");
  g_dbus_connection_set_exit_on_close(sharedBus_.get(), FALSE);
}

void GnomeSession::startMedia() {
  // Mutter's screen casts go into PipeWire, whose sessions WirePlumber manages.
  startChild({"pipewire"}, "pipewire");
  if (!waitUntil([&] { return fs::exists(dir_.path() / "run/pipewire-0"); }, 10s)) {
    throw std::runtime_error("pipewire did not start: " + readFile(dir_.path() / "pipewire.log"));
  }
  startChild({"wireplumber"}, "wireplumber");
}

bool GnomeSession::startShell() {
  // The shell leaves this marker while it starts and turns user extensions off when it finds
  // one from an earlier start that never finished.
  fs::remove(dir_.path() / "run/gnome-shell-disable-extensions");
  startChild({"gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800",
              "--wayland-display", kWaylandDisplay},
             "gnome-shell");
  auto& shell = *children_.back();
  const bool loaded = waitUntil(
      [&] { return !shell.running() || platform::gnome::shellExtensionLoaded(bus()); }, 60s);
  if (!shell.running()) return false;
  if (!loaded) {
    throw std::runtime_error("the helper's shell extension did not load; the shell says: " +
                             readFile(dir_.path() / "gnome-shell.log"));
  }
  // Screen casts need Mutter's service, which comes up with the shell but not at once.
  if (!waitUntil(
          [&] { return platform::gnome::nameHasOwner(bus(), "org.gnome.Mutter.ScreenCast"); },
          30s)) {
    throw std::runtime_error("Mutter's screen-cast service did not appear");
  }
  platform::gnome::hideShellOverview(bus());
  return true;
}

ShellWindow GnomeSession::launchApp(const std::vector<std::string>& argv, const std::string& name,
                                    const std::vector<std::string>& extraEnv) {
  startChild(argv, name, extraEnv);
  const pid_t pid = children_.back()->pid();
  std::optional<ShellWindow> found;
  waitUntil(
      [&] {
        for (auto& w : platform::gnome::shellWindows(bus())) {
          // A new window is listed before the shell has placed and shown it.
          if (w.pid == pid && w.normal && w.onScreen && w.frame.width > 0) {
            found = std::move(w);
            return true;
          }
        }
        return false;
      },
      60s);
  if (!found) {
    throw std::runtime_error(
        name + " showed no window; its log says: " + readFile(dir_.path() / (name + ".log")));
  }
  return *found;
}

ShellWindow GnomeSession::launchCalculator() {
  return launchApp({"gnome-calculator"}, "gnome-calculator", {"GDK_BACKEND=wayland"});
}

ShellWindow GnomeSession::launchMousepad() {
  return launchApp({"mousepad"}, "mousepad", {"GDK_BACKEND=wayland"});
}

ShellWindow GnomeSession::launchFeatherPad() {
  return launchApp({"featherpad"}, "featherpad",
                   {"QT_QPA_PLATFORM=wayland", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
}

ShellWindow GnomeSession::window(std::uint64_t id) const {
  for (auto& w : platform::gnome::shellWindows(bus())) {
    if (w.id == id) return w;
  }
  throw std::runtime_error("the window " + std::to_string(id) + " has gone");
}

testing_support::ProcessResult GnomeSession::run(const std::string& cmd,
                                                 const boost::json::object& args) const {
  return runHelper(env_, cmd, args);
}

boost::json::object GnomeSession::result(const std::string& cmd,
                                         const boost::json::object& args) const {
  return helperResult(env_, cmd, args);
}

}  // namespace helper_test
