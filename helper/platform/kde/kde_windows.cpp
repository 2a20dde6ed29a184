// KWin's windows as the window service.
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_script.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/service_error.h"

namespace platform {
namespace {

// KWin's windows. Accessibility reaches Wayland clients without the focus, so background
// actions run as they are.
class KdeWindows final : public WindowService {
 public:
  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  void actInBackground(Pid pid, const std::function<void()>& action) override;
};

std::optional<std::vector<WindowListEntry>> KdeWindows::windowList() {
  std::vector<WindowListEntry> out;
  for (const auto& w : kde::readKWinDesktop().windows) {
    WindowListEntry entry;
    entry.ownerPid = w.pid;
    entry.layer = w.keepAbove ? 3 : 0;
    entry.number = w.number;
    entry.bounds = w.frame;
    entry.name = w.caption;
    entry.onScreen = kde::visible(w);
    // GTK 4 measures from the frame, GTK 3 and Qt from their buffer.
    if (w.native) entry.surfaces = {w.buffer};
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<Screen> KdeWindows::screens() {
  const Rect extent = kde::readKWinDesktop().screen;
  // Screen space has its origin at the bottom-left; one space for the whole desktop.
  return {Screen{{0, 0, extent.width, extent.height}, 1}};
}

std::optional<Screen> KdeWindows::mainScreen() {
  return screens().front();
}

// On X11 the target is told it has the focus while accessibility acts on it; a Wayland client
// learns of focus only from the compositor, and accessibility reaches it without.
void KdeWindows::actInBackground(Pid, const std::function<void()>& action) {
  action();
}

}  // namespace

std::unique_ptr<WindowService> makeKdeWindows() {
  return std::make_unique<KdeWindows>();
}

bool kwinOwnsSession() {
  try {
    return kde::kwinOnSessionBus();
  } catch (const ServiceError&) {
    return false;
  }
}

}  // namespace platform
