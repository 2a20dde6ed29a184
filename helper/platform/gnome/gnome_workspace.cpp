// The applications behind the shell's windows as the workspace service.
#include <algorithm>

#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/gnome/shell_extension.h"
#include "helper/platform/wayland/applications.h"
#include "helper/platform/wayland/reopen.h"

namespace platform {
namespace {

// A GTK application's id names its desktop entry; other Wayland clients give their app id as
// the window class.
std::vector<RunningApplication> applicationsOf(const std::vector<gnome::ShellWindow>& windows) {
  std::vector<wayland::WindowOwner> owners;
  for (const auto& w : windows) {
    owners.push_back({static_cast<Pid>(w.pid), w.appId.empty() ? w.wmClass : w.appId, w.title});
  }
  return wayland::applicationsOf(owners);
}

// The applications behind the shell's windows, the focused one, and activation; `launcher`
// finds and launches desktop entries.
class GnomeWorkspace final : public WorkspaceService {
 public:
  GnomeWorkspace(std::shared_ptr<GnomeShell> shell, std::unique_ptr<WorkspaceService> launcher)
      : shell_(std::move(shell)), launcher_(std::move(launcher)) {}

  using WorkspaceService::runningApplications;

  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  bool activateApplication(Pid pid, bool allWindows) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override;

 private:
  std::shared_ptr<GnomeShell> shell_;
  std::unique_ptr<WorkspaceService> launcher_;
};

std::vector<RunningApplication> GnomeWorkspace::runningApplications() {
  return applicationsOf(gnome::shellWindows(shell_->extension()));
}

std::optional<RunningApplication> GnomeWorkspace::frontmostApplication() {
  const auto windows = gnome::shellWindows(shell_->extension());
  auto focused =
      std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.focused; });
  if (focused == windows.end()) return std::nullopt;
  return applicationsOf({*focused}).front();
}

bool GnomeWorkspace::activateApplication(Pid pid, bool) {
  // The shell activates one window at a time: the process's front window.
  auto* bus = shell_->extension();
  const auto windows = gnome::shellWindows(bus);
  auto front = std::find_if(windows.begin(), windows.end(),
                            [&](const auto& w) { return w.pid == pid && w.normal; });
  return front != windows.end() && gnome::activateShellWindow(bus, front->id);
}

std::optional<std::string> GnomeWorkspace::urlForApplication(std::string_view bundleIdentifier) {
  return launcher_->urlForApplication(bundleIdentifier);
}

void GnomeWorkspace::openApplication(const std::string& bundlePath, bool activates,
                                     OpenCompletion completion) {
  wayland::openOrReopen(*this, *launcher_, bundlePath, activates, std::move(completion));
}

}  // namespace

std::unique_ptr<WorkspaceService> makeGnomeWorkspace(std::shared_ptr<GnomeShell> shell,
                                                     std::unique_ptr<WorkspaceService> launcher) {
  return std::make_unique<GnomeWorkspace>(std::move(shell), std::move(launcher));
}

}  // namespace platform
