// The services of a session the helper has no backend for (a Wayland compositor other than
// GNOME Shell and KWin without an X display, or no display at all): every call fails with a
// ServiceError that names what the helper looked for, so that no reply passes for a desktop's.
#pragma once

#include <string>

#include "helper/platform/events.h"
#include "helper/platform/pasteboard.h"
#include "helper/platform/screen_capture.h"
#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"

namespace platform {

// Why the helper serves no desktop here: what it looked for and did not find.
std::string unservedSessionReason();

class UnservedWindows final : public WindowService {
 public:
  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  void actInBackground(Pid pid, const std::function<void()>& action) override;
};

class UnservedInput final : public InputService {
 public:
  void postToPid(Pid pid, const Event& event) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;
};

class UnservedCapture final : public CaptureService {
 public:
  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::string screenshotToolPath() override;
};

class UnservedWorkspace final : public WorkspaceService {
 public:
  using WorkspaceService::runningApplications;

  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  bool activateApplication(Pid pid, bool allWindows) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override;
};

class UnservedPasteboard final : public PasteboardService {
 public:
  std::int64_t pasteboardChangeCount() override;
  std::int64_t pasteboardClearContents() override;
  bool pasteboardSetString(std::string_view text) override;
  std::optional<std::string> pasteboardString() override;
};

}  // namespace platform
