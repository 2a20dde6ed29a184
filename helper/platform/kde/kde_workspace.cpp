// The applications behind KWin's windows as the workspace service.
#include <algorithm>

#include "helper/platform/kde/applications.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/wayland/reopen.h"

namespace platform {

std::vector<RunningApplication> KdeWorkspace::runningApplications() {
  return kde::applicationsOf(kde::readKWinDesktop().windows);
}

std::optional<RunningApplication> KdeWorkspace::frontmostApplication() {
  const auto windows = kde::readKWinDesktop().windows;
  auto active =
      std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.active; });
  if (active == windows.end()) return std::nullopt;
  return kde::applicationsOf({*active}).front();
}

bool KdeWorkspace::activateApplication(Pid pid, bool) {
  // KWin activates one window at a time: the process's front window.
  const auto windows = kde::readKWinDesktop().windows;
  auto front =
      std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.pid == pid; });
  return front != windows.end() && kde::activateKWinWindow(*front);
}

std::optional<std::string> KdeWorkspace::urlForApplication(std::string_view bundleIdentifier) {
  return launcher_->urlForApplication(bundleIdentifier);
}

void KdeWorkspace::openApplication(const std::string& bundlePath, bool activates,
                                   OpenCompletion completion) {
  wayland::openOrReopen(*this, *launcher_, bundlePath, activates, std::move(completion));
}

}  // namespace platform
