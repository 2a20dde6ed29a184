// Running applications, activation and launching on the X11 desktop.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "helper/platform/files.h"
#include "helper/platform/service_error.h"
#include "helper/platform/x11/accessible_launch.h"
#include "helper/platform/x11/applications.h"
#include "helper/platform/x11/desktop_entries.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/window_tree.h"
#include "helper/platform/x11/x11_backend.h"
#include "helper/platform/x11/xlib.h"

extern char** environ;

namespace platform {
namespace {

// The source indication of a request on behalf of the user (as a pager or taskbar sends it).
constexpr long kUserRequest = 2;

bool hasWindowManager(Display* display) {
  auto check =
      x11::longProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  return check && *check != None;
}

void requestActivation(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  if (!hasWindowManager(display)) {
    XMapRaised(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x11::atom(display, "_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = kUserRequest;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = static_cast<long>(x11::activeWindow(display).value_or(None));
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XRaiseWindow(display, x11::topLevelAncestor(display, window));
}

// Runs `completion` on a thread of its own, as the workspace reports launches.
void report(OpenCompletion completion, std::optional<std::string> error) {
  std::thread([completion = std::move(completion), error = std::move(error)] {
    completion(error);
  }).detach();
}

// Starts `args` in a session of its own, without a shell, its standard streams on /dev/null:
// the helper's output is its reply channel, and a host that reads the helper's streams to
// their end must not wait for the application. The application gets the helper's environment
// with the toolkits' accessibility switches (accessible_launch.h). Returns 0 with `pid` set,
// else the error number.
int spawn(const std::vector<std::string>& args, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const auto launched = x11::accessibleArguments(args);
  std::vector<char*> argv;
  for (const auto& arg : launched) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> inherited;
  for (char** entry = environ; *entry; ++entry) inherited.emplace_back(*entry);
  const auto environment = x11::accessibleEnvironment(inherited);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

class X11Workspace final : public WorkspaceService {
 public:
  using WorkspaceService::runningApplications;

  std::vector<RunningApplication> runningApplications() override {
    return x11::SharedDisplay::with(
        [](Display* display) { return x11::runningApplications(display); });
  }

  std::optional<RunningApplication> frontmostApplication() override {
    return x11::SharedDisplay::with([](Display* display) -> std::optional<RunningApplication> {
      auto active = x11::activeWindow(display);
      if (!active) return std::nullopt;
      auto pid = x11::windowPid(display, *active);
      if (!pid) return std::nullopt;
      return x11::runningApplication(display, *pid);
    });
  }

  bool activateApplication(Pid pid, bool allWindows) override {
    return x11::SharedDisplay::with([&](Display* display) {
      std::vector<Window> windows;
      for (Window window : x11::clientWindowsFrontToBack(display)) {
        if (x11::windowPid(display, window) == pid) windows.push_back(window);
      }
      if (windows.empty()) return false;
      if (allWindows) {
        // Back to front, so the application's front window ends up in front and active.
        for (auto w = windows.rbegin(); w != windows.rend(); ++w) requestActivation(display, *w);
      } else {
        requestActivation(display, windows.front());
      }
      XFlush(display);
      return true;
    });
  }

  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override {
    auto entry = x11::desktopEntry(bundleIdentifier);
    if (!entry || entry->type != "Application" || entry->hidden) return std::nullopt;
    return x11::bundlePath(entry->id);
  }

  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override {
    auto id = x11::desktopIdOfBundlePath(bundlePath);
    auto entry = id ? x11::desktopEntry(*id) : std::nullopt;
    if (!entry || entry->type != "Application" || entry->hidden) {
      report(std::move(completion),
             "The application “" + x11::displayName(bundlePath) + "” could not be found.");
      return;
    }
    const std::string name = entry->name.empty() ? entry->id : entry->name;
    // A running application is reopened: brought forward unless asked not to. Without a display
    // to look on (a Wayland desktop that launches through these entries) none runs here.
    std::vector<RunningApplication> running;
    try {
      running = runningApplications(entry->id);
    } catch (const ServiceError&) {
    }
    if (!running.empty()) {
      if (activates) activateApplication(running.front().pid, false);
      report(std::move(completion), std::nullopt);
      return;
    }
    auto args = x11::launchArguments(*entry);
    if (!args) {
      report(std::move(completion), "The application “" + name +
                                        "” could not be launched: its desktop entry has no "
                                        "usable Exec line.");
      return;
    }
    pid_t pid = 0;
    if (const int error = spawn(*args, pid); error != 0) {
      report(std::move(completion), "The application “" + name + "” could not be launched: " +
                                        std::string(std::strerror(error)) + ".");
      return;
    }
    std::thread([completion = std::move(completion), pid] {
      completion(std::nullopt);
      // Reaps the application when it ends, so a long-running helper leaves no zombie.
      ::waitpid(pid, nullptr, 0);
    }).detach();
  }
};

}  // namespace

std::unique_ptr<WorkspaceService> makeX11Workspace() {
  return std::make_unique<X11Workspace>();
}

}  // namespace platform
