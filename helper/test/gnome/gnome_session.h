// Test support for the GNOME backend: a headless GNOME Shell on Wayland with private session and
// system buses, PipeWire and WirePlumber, the helper's shell extension installed as
// `permissions` installs it, and native Wayland applications. Every process is ended by its pid
// with the session (SIGTERM, SIGKILL after a grace).
//
// The session's environment is also set in this process (the bus, XDG folders, WAYLAND_DISPLAY;
// DISPLAY removed), so that the backend's services can be called in-process: one session per
// test executable.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "helper/platform/gnome/session_bus.h"
#include "helper/platform/gnome/shell_extension.h"
#include "helper/test/wayland/wayland_session.h"

namespace helper_test {

class GnomeSession : public WaylandSession {
 public:
  // Starts the session; absent with the reason in `whyNot` when gnome-shell is not installed or
  // cannot start (tests then skip). Other failures throw.
  static std::unique_ptr<GnomeSession> start(std::string& whyNot);
  ~GnomeSession() override;

  std::filesystem::path dataHome() const { return folder() / "share"; }
  // The session bus, a connection of this process's own.
  GDBusConnection* bus() const { return bus_.get(); }

  // Starts `argv` in the session with `extraEnv`, its output going to `<name>.log`, and waits
  // for its first normal window in the shell's list; returns that window.
  platform::gnome::ShellWindow launchApp(const std::vector<std::string>& argv,
                                         const std::string& name,
                                         const std::vector<std::string>& extraEnv = {});
  // Debian's applications of each toolkit, native on Wayland.
  platform::gnome::ShellWindow launchCalculator();  // GTK 4
  platform::gnome::ShellWindow launchMousepad();    // GTK 3
  platform::gnome::ShellWindow launchFeatherPad();  // Qt 5
  // launchApp's, returning the pid.
  pid_t launch(const std::vector<std::string>& argv, const std::string& name,
               const std::vector<std::string>& extraEnv = {}) override;
  // The helper's shell extension.
  std::filesystem::path helperSetUp() const override;

  // The shell's current record of the window `id`; throws when it has gone.
  platform::gnome::ShellWindow window(std::uint64_t id) const;

 private:
  GnomeSession() : WaylandSession("velto-gnome") {}
  void startBuses();
  void startMedia();
  // Whether the shell came up with the extension; false when gnome-shell exited.
  bool startShell();

  // Closed before the buses end.
  platform::gnome::Connection bus_;
  platform::gnome::Connection sharedBus_;
};

}  // namespace helper_test
