/*
 * Decides between bringing a running application forward and launching it, by looking its bundle
 * path up in the workspace's list.
 */
#include "helper/platform/wayland/reopen.h"

#include <algorithm>
#include <thread>

namespace platform::wayland {

void openOrReopen(WorkspaceService& workspace, WorkspaceService& launcher,
                  const std::string& bundlePath, bool activates, OpenCompletion completion) {
  const auto apps = workspace.runningApplications();
  // The first match in the workspace's order wins; an application without a bundle path never
  // equals the one sought.
  auto running = std::find_if(apps.begin(), apps.end(),
                              [&](const auto& app) { return app.bundlePath == bundlePath; });
  if (running == apps.end()) {
    // From here the launcher owns the completion and reports the outcome.
    launcher.openApplication(bundlePath, activates, std::move(completion));
    return;
  }
  if (activates) workspace.activateApplication(running->pid, false);
  // The completion runs on a thread of the platform, never on the caller's.
  std::thread([completion = std::move(completion)] { completion(std::nullopt); }).detach();
}

}  // namespace platform::wayland
