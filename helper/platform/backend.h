// One implementation of every desktop service. The free functions of the service headers
// forward to the backend chosen for the process (see `backend`); each backend implements the
// services for one kind of desktop.
#pragma once

#include "helper/platform/accessibility.h"
#include "helper/platform/events.h"
#include "helper/platform/files.h"
#include "helper/platform/pasteboard.h"
#include "helper/platform/screen_capture.h"
#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"

namespace platform {

// The members of both classes mirror the service functions of the same names; their contracts
// are there.

// The accessibility service on its own: on a real desktop it is a system apart from the one that
// owns windows and input.
class AccessibilityService {
 public:
  virtual ~AccessibilityService() = default;

  virtual Element applicationElement(Pid pid) = 0;
  virtual AXResult<AttributeValue> copyAttributeValue(const Element& element,
                                                      std::string_view attribute) = 0;
  virtual AXError setAttributeValue(const Element& element, std::string_view attribute,
                                    const AttributeValue& value) = 0;
  virtual AXResult<Element> elementAtPosition(const Element& application, float x, float y) = 0;
  virtual AXError setCaretAtPosition(const Element& element, float x, float y) = 0;
  virtual AXResult<std::vector<std::string>> copyActionNames(const Element& element) = 0;
  // By default one attribute after the other (subtree_reading.cpp); services that can ask for
  // many at once do better.
  virtual void readSubtree(const Element& root, const SubtreeRead& read, int maxElements,
                           int maxExpandedDepth,
                           const std::function<bool(const ElementReading&)>& visit);
  virtual AXError performAction(const Element& element, std::string_view action) = 0;
  virtual std::optional<std::uint32_t> windowNumber(const Element& windowElement) = 0;
  // Services that never give up on an application have every application answer.
  virtual bool applicationResponds(Pid) { return true; }
  virtual bool isProcessTrusted(bool prompt) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // accessibility.h
  virtual AccessibilityService& accessibility() = 0;

  // events.h
  virtual std::optional<Event> createMouseEvent(EventType type, Point location,
                                                MouseButton button) = 0;
  virtual std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) = 0;
  virtual std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit,
                                                      std::vector<std::int32_t> wheelDeltas) = 0;
  virtual void postToPid(Pid pid, const Event& event) = 0;
  virtual void actInBackground(Pid pid, const std::function<void()>& action) = 0;
  virtual void post(EventTapLocation location, const Event& event) = 0;
  virtual std::optional<Point> pointerLocation() = 0;

  // files.h
  virtual std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) = 0;
  virtual std::string displayName(const std::string& path) = 0;
  virtual std::optional<Bundle> openBundle(const std::string& path) = 0;
  virtual std::string homeDirectory() = 0;
  virtual std::string temporaryDirectory() = 0;

  // pasteboard.h
  virtual std::int64_t pasteboardChangeCount() = 0;
  virtual std::int64_t pasteboardClearContents() = 0;
  virtual bool pasteboardSetString(std::string_view text) = 0;
  virtual std::optional<std::string> pasteboardString() = 0;

  // processes.h
  virtual std::string screenshotToolPath() = 0;

  // screen_capture.h
  virtual ShareableContent shareableContent(bool excludeDesktopWindows,
                                            bool onScreenWindowsOnly) = 0;
  virtual bool displayIsMain(std::uint32_t displayID) = 0;
  virtual Image captureImage(const ContentFilter& filter,
                             const StreamConfiguration& configuration) = 0;
  virtual bool preflightScreenCaptureAccess() = 0;
  virtual bool requestScreenCaptureAccess() = 0;

  // windows.h
  virtual std::optional<std::vector<WindowListEntry>> windowList() = 0;
  virtual std::vector<Screen> screens() = 0;
  virtual std::optional<Screen> mainScreen() = 0;

  // workspace.h
  virtual std::vector<RunningApplication> runningApplications() = 0;
  virtual std::vector<RunningApplication> runningApplications(
      std::string_view bundleIdentifier) = 0;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  virtual bool activateApplication(Pid pid, bool allWindows) = 0;
  virtual std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) = 0;
  virtual void openApplication(const std::string& bundlePath, bool activates,
                               OpenCompletion completion) = 0;
};

// The process's backend, chosen on first use and kept for the process's lifetime.
Backend& backend();

}  // namespace platform
