// The services of KDE Plasma on Wayland (see MAPPING.md): KWin's window list and activation
// through its scripts, its screenshot service for capture, its fake-input protocol for the
// pointer, its data-control protocol for the clipboard. The other services of the desktop
// (accessibility, files, launching) come from elsewhere in the composition.
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_KDE) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the KDE backend (helper_platform_kde) and desktops.cpp include this header"
#endif

#include <memory>
#include <mutex>
#include <string>

#include "helper/platform/desktop.h"

namespace platform {

namespace kde {
class FakeInput;
}
namespace wayland {
class FocusLoan;
}

// Whether KWin owns the session: its name org.kde.KWin on the session bus.
bool kwinOwnsSession();

// KWin's windows. Accessibility reaches Wayland clients without the focus, so background
// actions run as they are.
class KdeWindows final : public WindowService {
 public:
  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  void actInBackground(Pid pid, const std::function<void()>& action) override;
};

// KWin's screenshots; `requestScreenCaptureAccess` does Plasma's set-up (plasma_setup.h).
class KdeCapture final : public CaptureService {
 public:
  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::string screenshotToolPath() override;
};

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
  std::unique_ptr<WorkspaceService> launcher_;
};

// The clipboard through KWin's data-control protocol, which needs no window and no focus.
class KdePasteboard final : public PasteboardService {
 public:
  std::int64_t pasteboardChangeCount() override;
  std::int64_t pasteboardClearContents() override;
  bool pasteboardSetString(std::string_view text) override;
  std::optional<std::string> pasteboardString() override;
};

// Input on Plasma's Wayland session: pointer and key events through KWin's fake-input protocol
// (connected on first use), at the hardware level or, for one process, while its window has the
// focus for the time (MAPPING.md); the pointer position from KWin.
class KdeInput final : public InputService {
 public:
  KdeInput();
  ~KdeInput() override;

  void postToPid(Pid pid, const Event& event) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;

 private:
  void send(const Event& event);

  std::mutex mutex_;
  std::unique_ptr<kde::FakeInput> fakeInput_;
  std::unique_ptr<wayland::FocusLoan> loan_;
};

}  // namespace platform
