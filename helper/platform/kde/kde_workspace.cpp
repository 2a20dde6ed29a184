// The applications behind KWin's windows as the workspace service.
#include <algorithm>
#include <thread>

#include "helper/platform/kde/applications.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"

namespace platform {

std::vector<RunningApplication> KdeWorkspace::runningApplications() {
  return kde::applicationsOf(kde::readKWinDesktop().windows);
}

std::vector<RunningApplication> KdeWorkspace::runningApplications(
    std::string_view bundleIdentifier) {
  auto apps = runningApplications();
  std::erase_if(apps, [&](const auto& a) { return a.bundleIdentifier != bundleIdentifier; });
  return apps;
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
  return launcher_.urlForApplication(bundleIdentifier);
}

void KdeWorkspace::openApplication(const std::string& bundlePath, bool activates,
                                   OpenCompletion completion) {
  // A running application is reopened (KWin knows the native ones): brought forward unless asked
  // not to; else the launcher starts it from its desktop entry.
  const auto apps = runningApplications();
  auto running = std::find_if(apps.begin(), apps.end(),
                              [&](const auto& app) { return app.bundlePath == bundlePath; });
  if (running == apps.end()) {
    launcher_.openApplication(bundlePath, activates, std::move(completion));
    return;
  }
  if (activates) activateApplication(running->pid, false);
  std::thread([completion = std::move(completion)] { completion(std::nullopt); }).detach();
}

}  // namespace platform
