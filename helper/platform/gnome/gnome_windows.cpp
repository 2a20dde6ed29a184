// The shell's windows and monitors as the window service.
#include <algorithm>

#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/shell_extension.h"

namespace platform {
namespace {

const gnome::ShellMonitor* primaryOf(const std::vector<gnome::ShellMonitor>& monitors) {
  auto primary = std::find_if(monitors.begin(), monitors.end(), [](auto& m) { return m.primary; });
  if (primary != monitors.end()) return &*primary;
  return monitors.empty() ? nullptr : &monitors.front();
}

// Screen space has its origin at the bottom-left of the primary monitor.
Screen screenOf(const gnome::ShellMonitor& m, const gnome::ShellMonitor& primary) {
  return {{m.frame.x, primary.frame.height - (m.frame.y + m.frame.height), m.frame.width,
           m.frame.height},
          m.scale};
}

// The shell's windows. Accessibility reaches Wayland clients without the focus, so background
// actions run as they are.
class GnomeWindows final : public WindowService {
 public:
  explicit GnomeWindows(std::shared_ptr<GnomeShell> shell) : shell_(std::move(shell)) {}

  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  void actInBackground(Pid pid, const std::function<void()>& action) override;

 private:
  std::shared_ptr<GnomeShell> shell_;
};

std::optional<std::vector<WindowListEntry>> GnomeWindows::windowList() {
  std::vector<WindowListEntry> out;
  for (const auto& w : gnome::shellWindows(shell_->extension())) {
    WindowListEntry entry;
    if (w.pid > 0) entry.ownerPid = w.pid;
    entry.layer = 0;
    entry.number = static_cast<std::int64_t>(w.id);
    entry.bounds = w.frame;
    entry.name = w.title;
    entry.onScreen = w.onScreen;
    // GTK 4 measures its extents from the frame, GTK 3 and Qt from their buffer.
    if (w.wayland) entry.surfaces = {w.buffer};
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<Screen> GnomeWindows::screens() {
  const auto monitors = gnome::shellMonitors(shell_->extension());
  std::vector<Screen> screens;
  const auto* primary = primaryOf(monitors);
  if (!primary) return screens;
  screens.push_back(screenOf(*primary, *primary));
  for (const auto& m : monitors) {
    if (&m != primary) screens.push_back(screenOf(m, *primary));
  }
  return screens;
}

std::optional<Screen> GnomeWindows::mainScreen() {
  auto* bus = shell_->extension();
  const auto monitors = gnome::shellMonitors(bus);
  const auto* primary = primaryOf(monitors);
  if (!primary) return std::nullopt;
  for (const auto& w : gnome::shellWindows(bus)) {
    if (!w.focused) continue;
    const Point centre{w.frame.x + w.frame.width / 2, w.frame.y + w.frame.height / 2};
    for (const auto& m : monitors) {
      if (m.frame.contains(centre)) return screenOf(m, *primary);
    }
  }
  return screenOf(*primary, *primary);
}

// On X11 the target is told it has the focus while accessibility acts on it; a Wayland client
// learns of focus only from the compositor, and accessibility reaches it without.
void GnomeWindows::actInBackground(Pid, const std::function<void()>& action) {
  action();
}

}  // namespace

std::unique_ptr<WindowService> makeGnomeWindows(std::shared_ptr<GnomeShell> shell) {
  return std::make_unique<GnomeWindows>(std::move(shell));
}

}  // namespace platform
