// The top-level client windows of the X display and what their properties say.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/workspace.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {

// The window layers the window list reports: normal windows share layer 0; docks and panels
// float above them.
inline constexpr std::int64_t kNormalLayer = 0;
inline constexpr std::int64_t kDockLayer = 20;

struct ClientWindow {
  Window id = None;
  std::optional<platform::Pid> pid;  // _NET_WM_PID
  std::optional<std::string> title;
  std::optional<platform::Rect> bounds;  // root coordinates of the client area
  bool onScreen = false;
  bool minimized = false;  // WM_STATE says IconicState
  bool desktop = false;    // a desktop background window (_NET_WM_WINDOW_TYPE_DESKTOP)
  std::int64_t layer = kNormalLayer;
};

// The top-level client windows front to back: the window manager's stacking list reversed, or
// without a window manager the root's children that are client windows.
std::vector<Window> clientWindowsFrontToBack(Display* display);

// The top-level client windows in the order they were first mapped (the window manager's
// client list), else in stacking order from the bottom.
std::vector<Window> clientWindowsOldestFirst(Display* display);

ClientWindow describeWindow(Display* display, Window window);

// The pid of the top-level client window that contains `window` (itself or an ancestor or,
// for a window manager's frame, a descendant).
std::optional<platform::Pid> windowPid(Display* display, Window window);

// The window that has the user's attention: _NET_ACTIVE_WINDOW, else the client window that
// holds the input focus.
std::optional<Window> activeWindow(Display* display);

// Whether the client window `client` is what shows at (x, y) of the root: the deepest window
// there is the client or one of its descendants.
bool showsAt(Display* display, Window client, int x, int y);

// A point of the root where the client window shows (its centre when nothing covers that),
// absent when other windows cover the points tried or the window is not viewable.
std::optional<platform::Point> exposedPoint(Display* display, Window client);

// The child of the root that holds `window` (the window manager's frame, or the window itself
// without one).
Window topLevelAncestor(Display* display, Window window);

// The process's front-most viewable client window, the front-most one holding `point` when
// there is one.
std::optional<Window> windowOfPid(Display* display, platform::Pid pid,
                                  std::optional<platform::Point> point = std::nullopt);

// The window with the input focus when the process `pid` owns it.
std::optional<Window> focusOfPid(Display* display, platform::Pid pid);

}  // namespace x11
