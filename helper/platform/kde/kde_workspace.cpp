// The applications behind KWin's windows as the workspace service.
#include <algorithm>

#include "helper/platform/kde/applications.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/wayland/reopen.h"

namespace platform {
namespace {

// The applications behind KWin's windows, the active one, and activation; `launcher` finds and
// launches desktop entries.
class KdeWorkspace final : public WorkspaceService {
 public:
  explicit KdeWorkspace(std::unique_ptr<WorkspaceService> launcher)
      : launcher_(std::move(launcher)) {}

  using WorkspaceService::runningApplications;

  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  bool activateApplication(Pid pid, bool allWindows) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override;

 private:
  // Owned for the life of this object. Desktop entries are looked up here, while the methods about
  // running windows ask KWin afresh on each call and keep nothing between calls.
  std::unique_ptr<WorkspaceService> launcher_;
};

std::vector<RunningApplication> KdeWorkspace::runningApplications() {
  return kde::applicationsOf(kde::readKWinDesktop().windows);
}

std::optional<RunningApplication> KdeWorkspace::frontmostApplication() {
  // A named copy, because `active` points into it; searching the temporary directly would leave
  // the iterator dangling.
  const auto windows = kde::readKWinDesktop().windows;
  auto active =
      std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.active; });
  if (active == windows.end()) return std::nullopt;
  // One window goes through the same conversion as the full list, so the frontmost application is
  // described as it is in runningApplications().
  return kde::applicationsOf({*active}).front();
}

// The second argument has no effect here. False means that the process has no window in the list
// or that activateKWinWindow did not report success.
bool KdeWorkspace::activateApplication(Pid pid, bool) {
  // KWin activates one window at a time: the process's front window.
  const auto windows = kde::readKWinDesktop().windows;
  auto front =
      std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.pid == pid; });
  // The end check must come first: without a match there is no window to dereference.
  return front != windows.end() && kde::activateKWinWindow(*front);
}

std::optional<std::string> KdeWorkspace::urlForApplication(std::string_view bundleIdentifier) {
  return launcher_->urlForApplication(bundleIdentifier);
}

void KdeWorkspace::openApplication(const std::string& bundlePath, bool activates,
                                   OpenCompletion completion) {
  // Passes both services: this one for the running applications and activation, the launcher for
  // desktop entries. The completion is moved on, so it must not be used here afterwards.
  wayland::openOrReopen(*this, *launcher_, bundlePath, activates, std::move(completion));
}

}  // namespace

std::unique_ptr<WorkspaceService> makeKdeWorkspace(std::unique_ptr<WorkspaceService> launcher) {
  return std::make_unique<KdeWorkspace>(std::move(launcher));
}

}  // namespace platform
