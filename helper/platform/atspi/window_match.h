// Finding the window server's window of an accessible window.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <cstdint>
#include <optional>
#include <vector>

#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"

namespace platform::atspi {

// How far apart an accessible window's edges and its window's bounds may lie: toolkits report
// the frame with the window manager's decorations (title bar, borders) or with client-side
// shadows, while the window list has the client window.
constexpr double kDecorationAllowance = 64;

// A window of the window list and its corner on the screen.
struct WindowMatch {
  std::uint32_t number = 0;
  Point corner;
  Rect matched;  // the rectangle (bounds or surface) whose corner `corner` is
};

// The window of process `pid` in `windows` that an accessible window with `frame` stands for:
// the one with the same bounds, else the one whose edges lie nearest, each within
// `kDecorationAllowance`; failing that, for a frame at (0, 0), the window of `pid` nearest its size
// (each side within `kDecorationAllowance`). GTK 4 measures all extents from its window's corner
// and places the window itself at (0, 0) wherever it is on the screen.
std::optional<WindowMatch> matchWindow(Pid pid, const Rect& frame,
                                       const std::vector<WindowListEntry>& windows);
// The window of process `pid` nearest in size to `frame` (each side within
// `kDecorationAllowance`), with the corner of the rectangle, among its bounds and its surfaces,
// whose size is nearest: where a toolkit that measures from its window's corner measures from.
std::optional<WindowMatch> nearestBySize(Pid pid, const Rect& frame,
                                         const std::vector<WindowListEntry>& windows);
// Where content of `width` × `height` lies inside `outer` when the toolkit draws its own
// decoration around it, as Qt does on GNOME: borders of one width on the left, the right and the
// bottom, the rest of the height a title bar on top. `outer`'s own corner when the content is
// wider or taller than `outer`.
Point decoratedContentCorner(const Rect& outer, double width, double height);
// Whether process `pid` has native Wayland windows (windows with surfaces) in `windows`.
bool nativeWayland(Pid pid, const std::vector<WindowListEntry>& windows);
// The number of the window `matchWindow` finds.
std::optional<std::uint32_t> matchWindowNumber(Pid pid, const Rect& frame,
                                               const std::vector<WindowListEntry>& windows);

}  // namespace platform::atspi
