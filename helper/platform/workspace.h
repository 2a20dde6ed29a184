// Running applications, the frontmost one, activation and launching (the workspace service).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Pid = std::int32_t;

// How an application takes part in the user interface. Only "regular" applications have a
// Dock icon and menu bar; agents and background processes are "accessory" or "prohibited".
enum class ActivationPolicy { regular, accessory, prohibited };

// A snapshot of one running process as the workspace reports it.
struct RunningApplication {
  Pid pid = 0;
  ActivationPolicy activationPolicy = ActivationPolicy::regular;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> localizedName;
  // File-system path of the bundle URL; absent when the process has no bundle.
  std::optional<std::string> bundlePath;
};

// Called once when a launch finishes: nothing on success, else the platform's localized
// description of the failure. It runs on a thread of the platform, never on the caller's, and
// may never run at all (an application that does not answer).
using OpenCompletion = std::function<void(std::optional<std::string> errorDescription)>;

class WorkspaceService {
 public:
  virtual ~WorkspaceService() = default;

  // Every running application, in the order the workspace lists them.
  virtual std::vector<RunningApplication> runningApplications() = 0;

  // The running applications whose bundle identifier equals `bundleIdentifier` exactly, in the
  // workspace's order, whatever their activation policy.
  virtual std::vector<RunningApplication> runningApplications(
      std::string_view bundleIdentifier) = 0;

  // The application that receives keyboard input, if any.
  virtual std::optional<RunningApplication> frontmostApplication() = 0;

  // Brings the application with `pid` forward; with `allWindows` every one of its windows comes
  // forward too (switching to the desktop Space that holds them). False when the process is
  // gone or refuses.
  virtual bool activateApplication(Pid pid, bool allWindows) = 0;

  // The bundle path the workspace would launch for `bundleIdentifier`, if it knows one.
  virtual std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) = 0;

  // Opens the application bundle at `bundlePath` (launching it, or reopening a running one);
  // with `activates` false it is not brought forward. Returns at once; `completion` reports the
  // outcome later.
  virtual void openApplication(const std::string& bundlePath, bool activates,
                               OpenCompletion completion) = 0;
};

}  // namespace platform
