// The X11 desktop as the process's backend. The display is opened on first use, so a backend
// that is never asked anything needs no X server.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <functional>
#include <memory>
#include <mutex>

#include "helper/platform/backend.h"
#include "helper/platform/x11/no_accessibility.h"

namespace platform {

// Gathers the backend's services for an X11 desktop (input events, pasteboard, windows, screens,
// applications) behind one object. Construction only stores the connector; the first
// accessibility() call prepares Xlib, runs the connector and keeps its result. Later calls return
// that same service, or the NoAccessibility member when the connector gave null, so callers get a
// usable reference either way.
class X11DesktopBackend final : public Backend {
 public:
  using AccessibilityConnector = std::function<std::unique_ptr<AccessibilityService>()>;
  // The connector is moved in but not called here, so whatever it captures by reference must still
  // be alive at the first accessibility() call.
  explicit X11DesktopBackend(AccessibilityConnector connectAccessibility)
      : connectAccessibility_(std::move(connectAccessibility)) {}

  // The reference stays valid as long as the backend does, since the chosen service is not
  // replaced once connected.
  AccessibilityService& accessibility() override;
  std::optional<Event> createMouseEvent(EventType type, Point location,
                                        MouseButton button) override;
  std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
  std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit,
                                              std::vector<std::int32_t> wheelDeltas) override;
  void postToPid(Pid pid, const Event& event) override;
  void actInBackground(Pid pid, const std::function<void()>& action) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;
  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override;
  std::string displayName(const std::string& path) override;
  std::optional<Bundle> openBundle(const std::string& path) override;
  std::string homeDirectory() override;
  std::string temporaryDirectory() override;
  std::int64_t pasteboardChangeCount() override;
  std::int64_t pasteboardClearContents() override;
  bool pasteboardSetString(std::string_view text) override;
  std::optional<std::string> pasteboardString() override;
  std::string screenshotToolPath() override;
  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  std::vector<RunningApplication> runningApplications() override;
  std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
  std::optional<RunningApplication> frontmostApplication() override;
  bool activateApplication(Pid pid, bool allWindows) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override;

 private:
  AccessibilityConnector connectAccessibility_;
  // Makes concurrent first callers wait until one has connected. A null result counts as done and
  // is not retried; an exception leaves the flag unset, so the next call tries again.
  std::once_flag accessibilityConnected_;
  // Null both before the first call and after a connector that found no service; the once flag
  // tells the two apart.
  std::unique_ptr<AccessibilityService> accessibility_;
  NoAccessibility noAccessibility_;
};

}  // namespace platform
