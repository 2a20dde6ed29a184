// The simulated desktop as the process's backend: every service answers from the scene (see
// SCENE.md) and records what it does in the event log.
#pragma once

#ifndef VELTO_PLATFORM_SIM
#error "only the simulated backend (helper_platform_sim) includes helper/platform/sim"
#endif

#include "helper/platform/backend.h"

namespace platform {

// Answers from the element trees of the scene's applications.
class SimulatedAccessibility final : public AccessibilityService {
 public:
  Element applicationElement(Pid pid) override;
  AXResult<AttributeValue> copyAttributeValue(const Element& element,
                                              std::string_view attribute) override;
  AXError setAttributeValue(const Element& element, std::string_view attribute,
                            const AttributeValue& value) override;
  AXResult<Element> elementAtPosition(const Element& application, float x, float y) override;
  AXError setCaretAtPosition(const Element& element, float x, float y) override;
  AXResult<std::vector<std::string>> copyActionNames(const Element& element) override;
  AXError performAction(const Element& element, std::string_view action) override;
  std::optional<std::uint32_t> windowNumber(const Element& windowElement) override;
  bool isProcessTrusted(bool prompt) override;
};

// Holds no desktop state itself. The window, screen and workspace methods work on one scene
// reached through the static sim::Desktop::with, so two backends in a process see the same
// desktop, and an activation made through one shows up in the answers of the other.
class SimulatedBackend final : public Backend {
 public:
  // The reference points into this object, so it must not be kept longer than the backend.
  AccessibilityService& accessibility() override { return accessibility_; }
  std::optional<Event> createMouseEvent(EventType type, Point location,
                                        MouseButton button) override;
  std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
  std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit,
                                              std::vector<std::int32_t> wheelDeltas) override;
  void postToPid(Pid pid, const Event& event) override;
  // Simulated applications never activate themselves.
  void actInBackground(Pid, const std::function<void()>& action) override { action(); }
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
  // Computed from the scene and the clock at each call, so the answer can change with time alone;
  // callers should not treat it as a lasting snapshot.
  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  // Absent only when the scene has no screens at all; a scene that marks none as main still gets
  // an answer.
  std::optional<Screen> mainScreen() override;
  std::vector<RunningApplication> runningApplications() override;
  // Filters the full list above, so it keeps that order. An application without an identifier
  // never matches, not even an empty argument.
  std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
  // Gives nothing when the recorded process is unknown or not running; no other application is
  // picked in its place.
  std::optional<RunningApplication> frontmostApplication() override;
  // `allWindows` reaches the event log but changes nothing in the scene.
  bool activateApplication(Pid pid, bool allWindows) override;
  // Considers applications that are not running as well, since a caller may want the path in order
  // to launch one.
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  // `completion` runs on a detached thread after this returns, so what it captures must outlive
  // the call.
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override;

 private:
  SimulatedAccessibility accessibility_;
};

}  // namespace platform
