// Where a window-targeted action goes: the window a command names, the pixel density of its
// display, and the element or point its "target" or "x"/"y" mean (coordinates as
// window_points.h describes them).
#pragma once

#include <optional>
#include <string_view>

#include "helper/platform/accessibility.h"
#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"
#include "helper/windows.h"

namespace helper {

// What the agent means: an element, a point, or both (never neither, as `resolveTarget`
// builds it).
struct Target {
  std::optional<platform::Element> element;
  std::optional<platform::Point> point;
};

// The deepest element of the application `pid` at `point`.
std::optional<platform::Element> elementAt(platform::AccessibilityService& accessibility,
                                           platform::Pid pid, platform::Point point);

// The application's focused element.
std::optional<platform::Element> focusedElement(platform::AccessibilityService& accessibility,
                                                platform::Pid pid);

// The target named by "target": "focused" or by "x"/"y"; throws "no_focused_element" or
// "bad_args".
Target resolveTarget(platform::AccessibilityService& accessibility, const Args& args,
                     const WindowInfo& window, double scale);

// The window a window command works on, and the device pixels per point of its display.
struct WindowInView {
  WindowInfo window;
  double scale = 1;
};

// The opening of a window command: the window of `bundleId` that "windowId" names (its first
// window when absent; `findWindow`'s errors) and its display's density.
WindowInView openWindow(platform::Desktop& desktop, std::string_view bundleId, const Args& args);

struct TargetInWindow {
  WindowInfo window;
  double scale = 1;
  Target target;
};

// `openWindow`, then the target of the arguments in that window (`resolveTarget`'s errors);
// first raises `requireResponding`'s failure for an application that has stopped answering.
TargetInWindow openTarget(platform::Desktop& desktop, std::string_view bundleId, const Args& args);

}  // namespace helper
