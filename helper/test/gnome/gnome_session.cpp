#include "helper/test/gnome/gnome_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "helper/platform/gnome/extension_install.h"
#include "helper/platform/service_error.h"

namespace helper_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::gnome::ShellWindow;

constexpr const char* kWaylandDisplay = "wayland-velto";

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
    whyNot =
        "gnome-shell cannot start here; its log says: " + session->processes_.log("gnome-shell");
    return nullptr;
  }
  return session;
}

GnomeSession::~GnomeSession() {
  bus_.reset();
  sharedBus_.reset();
}

void GnomeSession::startBuses() {
  auto& env = processes_.environment();
  processes_.addUserFolders();
  env.insert(env.end(), {std::string("WAYLAND_DISPLAY=") + kWaylandDisplay,
                         "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME",
                         "DISPLAY=", "VELTO_SIM_SCENE=", "NO_AT_BRIDGE=", "GTK_A11Y=atspi"});
  const auto sessionBus = processes_.startBus("bus");
  // GNOME Shell exits without a system bus to reach logind on: a second private bus stands in.
  const auto systemBus = processes_.startBus("system-bus");
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus);
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBus);
  for (const auto& entry : env) setInThisProcess(entry);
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
  processes_.start({"pipewire"}, "pipewire");
  if (!waitUntil([&] { return fs::exists(folder() / "run/pipewire-0"); }, 10s)) {
    throw std::runtime_error("pipewire did not start: " + processes_.log("pipewire"));
  }
  processes_.start({"wireplumber"}, "wireplumber");
}

bool GnomeSession::startShell() {
  // The shell leaves this marker while it starts and turns user extensions off when it finds
  // one from an earlier start that never finished.
  fs::remove(folder() / "run/gnome-shell-disable-extensions");
  const pid_t shell =
      processes_.start({"gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                        "1280x800", "--wayland-display", kWaylandDisplay},
                       "gnome-shell");
  const bool loaded = waitUntil(
      [&] { return !processes_.running(shell) || platform::gnome::shellExtensionLoaded(bus()); },
      60s);
  if (!processes_.running(shell)) return false;
  if (!loaded) {
    throw std::runtime_error("the helper's shell extension did not load; the shell says: " +
                             processes_.log("gnome-shell"));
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
  const pid_t pid = processes_.start(argv, name, extraEnv);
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
    throw std::runtime_error(name + " showed no window; its log says: " + processes_.log(name));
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

pid_t GnomeSession::launch(const std::vector<std::string>& argv, const std::string& name,
                           const std::vector<std::string>& extraEnv) {
  return static_cast<pid_t>(launchApp(argv, name, extraEnv).pid);
}

std::filesystem::path GnomeSession::helperSetUp() const {
  return platform::gnome::shellExtensionFolder(dataHome());
}

}  // namespace helper_test
