// The desktop a command works on: one narrow service per system of the desktop. A backend
// implements only the services it owns; a composition (helper/platform/desktops.h) puts one
// kind of desktop together from them, handing each service what it needs of the others.
#pragma once

#include <mutex>

#include "helper/platform/accessibility.h"
#include "helper/platform/events.h"
#include "helper/platform/files.h"
#include "helper/platform/pasteboard.h"
#include "helper/platform/screen_capture.h"
#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"

namespace platform {

// The services live as long as the desktop. Screen capture and the completion of
// `openApplication` also run on other threads: a desktop is never destroyed while a capture
// may still run.
class Desktop {
 public:
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  virtual ~Desktop() = default;

  WindowService& windows() const { return windows_; }
  InputService& input() const { return input_; }
  CaptureService& capture() const { return capture_; }
  WorkspaceService& workspace() const { return workspace_; }
  PasteboardService& pasteboard() const { return pasteboard_; }
  FileService& files() const { return files_; }
  // Connected on the first call: commands that need no accessibility never reach its bus.
  AccessibilityService& accessibility();

 protected:
  Desktop(WindowService& windows, InputService& input, CaptureService& capture,
          WorkspaceService& workspace, PasteboardService& pasteboard, FileService& files)
      : windows_(windows),
        input_(input),
        capture_(capture),
        workspace_(workspace),
        pasteboard_(pasteboard),
        files_(files) {}

 private:
  // Called once, on the first `accessibility()` call.
  virtual AccessibilityService& connectAccessibility() = 0;

  WindowService& windows_;
  InputService& input_;
  CaptureService& capture_;
  WorkspaceService& workspace_;
  PasteboardService& pasteboard_;
  FileService& files_;
  std::once_flag accessibilityConnected_;
  AccessibilityService* accessibility_ = nullptr;
};

}  // namespace platform
