// The services of a real X11 desktop (see MAPPING.md for how each maps onto X11, the XDG
// desktop entries and the X selections). The display is opened on first use, so services that
// are never asked anything need no X server.
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_X11) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the X11 backend (helper_platform_x11) and desktops.cpp include this header"
#endif

#include "helper/platform/desktop.h"

namespace platform {

class X11Windows final : public WindowService {
 public:
  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  void actInBackground(Pid pid, const std::function<void()>& action) override;
};

class X11Input final : public InputService {
 public:
  void postToPid(Pid pid, const Event& event) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;
};

class X11Capture final : public CaptureService {
 public:
  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::string screenshotToolPath() override;
};

// Names applications that fail to launch as `files` shows them.
class X11Workspace final : public WorkspaceService {
 public:
  explicit X11Workspace(FileService& files) : files_(files) {}

  std::vector<RunningApplication> runningApplications() override;
  std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
  std::optional<RunningApplication> frontmostApplication() override;
  bool activateApplication(Pid pid, bool allWindows) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override;

 private:
  FileService& files_;
};

class X11Pasteboard final : public PasteboardService {
 public:
  std::int64_t pasteboardChangeCount() override;
  std::int64_t pasteboardClearContents() override;
  bool pasteboardSetString(std::string_view text) override;
  std::optional<std::string> pasteboardString() override;
};

class X11Files final : public FileService {
 public:
  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override;
  std::string displayName(const std::string& path) override;
  std::optional<Bundle> openBundle(const std::string& path) override;
  std::string homeDirectory() override;
  std::string temporaryDirectory() override;
};

// Makes Xlib ready for threads; called before another library of the process (libatspi) opens
// the display too.
void prepareX11ForOtherClients();

// In a Wayland session the display is XWayland's: writes one line on standard error saying
// what that hides (MAPPING.md, "Wayland sessions"); nothing elsewhere.
void noteWaylandSession();

}  // namespace platform
