// The desktop a command works on: one narrow service per system of the desktop. A backend
// implements only the services it owns; a composition (helper/platform/desktops.h) puts one
// kind of desktop together from them, handing each service what it needs of the others.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "helper/platform/accessibility.h"
#include "helper/platform/events.h"
#include "helper/platform/files.h"
#include "helper/platform/no_accessibility.h"
#include "helper/platform/pasteboard.h"
#include "helper/platform/screen_capture.h"
#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"

namespace platform {

// One service of each kind, but accessibility, which a desktop connects on first use.
struct DesktopServices {
  std::unique_ptr<WindowService> windows;
  std::unique_ptr<InputService> input;
  std::unique_ptr<CaptureService> capture;
  std::unique_ptr<WorkspaceService> workspace;
  std::unique_ptr<PasteboardService> pasteboard;
  std::unique_ptr<FileService> files;
};

// Gives a desktop its accessibility service, made for its window system; null when there is no
// accessibility bus to reach.
using AccessibilityConnector =
    std::function<std::unique_ptr<AccessibilityService>(WindowService& windows)>;

// The services live as long as the desktop. Screen capture and the completion of
// `openApplication` also run on other threads: a desktop is never destroyed while a capture
// may still run.
class Desktop {
 public:
  Desktop(DesktopServices services, AccessibilityConnector connectAccessibility)
      : services_(std::move(services)), connectAccessibility_(std::move(connectAccessibility)) {}
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  WindowService& windows() const { return *services_.windows; }
  InputService& input() const { return *services_.input; }
  CaptureService& capture() const { return *services_.capture; }
  WorkspaceService& workspace() const { return *services_.workspace; }
  PasteboardService& pasteboard() const { return *services_.pasteboard; }
  FileService& files() const { return *services_.files; }
  // Connected on the first call: commands that need no accessibility never reach its bus.
  // Without a bus nothing is trusted and every call fails with `AXError::apiDisabled`.
  AccessibilityService& accessibility();

 private:
  DesktopServices services_;
  AccessibilityConnector connectAccessibility_;
  std::once_flag accessibilityConnected_;
  std::unique_ptr<AccessibilityService> accessibility_;
  NoAccessibility noAccessibility_;
};

}  // namespace platform
