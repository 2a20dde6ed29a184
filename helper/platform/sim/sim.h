// The simulated desktop's entry: its services for desktops.cpp, which composes them, and
// controls for tests that link it directly. Every service answers from the scene that
// VELTO_SIM_SCENE names (see SCENE.md) and records what it does in the event log.
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_SIM) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the simulated backend (helper_platform_sim) and desktops.cpp include this header"
#endif

#include "helper/platform/desktop.h"

namespace platform {

class SimulatedWindows final : public WindowService {
 public:
  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  // Simulated applications never activate themselves.
  void actInBackground(Pid, const std::function<void()>& action) override { action(); }
};

class SimulatedInput final : public InputService {
 public:
  void postToPid(Pid pid, const Event& event) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;

 private:
  // A scene may make event creation fail.
  bool eventSourceAvailable() override;
};

class SimulatedCapture final : public CaptureService {
 public:
  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::string screenshotToolPath() override;
};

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

// Names applications that fail to launch as `files` shows them.
class SimulatedWorkspace final : public WorkspaceService {
 public:
  explicit SimulatedWorkspace(FileService& files) : files_(files) {}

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

class SimulatedPasteboard final : public PasteboardService {
 public:
  std::int64_t pasteboardChangeCount() override;
  std::int64_t pasteboardClearContents() override;
  bool pasteboardSetString(std::string_view text) override;
  std::optional<std::string> pasteboardString() override;
};

class SimulatedFiles final : public FileService {
 public:
  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override;
  std::string displayName(const std::string& path) override;
  std::optional<Bundle> openBundle(const std::string& path) override;
  std::string homeDirectory() override;
  std::string temporaryDirectory() override;
};

}  // namespace platform

namespace sim {

// Drops all state and reads the scene named by VELTO_SIM_SCENE again on next use.
void reloadScene();

}  // namespace sim
