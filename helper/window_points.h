// Window-local pixels and global points.
//
// Two coordinate spaces meet in the window commands: window-local pixels (the grid of a window's
// capture image, origin top-left, device pixels), in which the agent sends "x" and "y", and
// global points (origin at the main display's top-left corner, y downwards), in which windows,
// accessibility frames and events live.
#pragma once

#include "helper/platform/geometry.h"
#include "helper/windows.h"

namespace helper {

// Window-local pixels to global points, without rounding or bounds checks.
platform::Point globalPoint(const WindowInfo& window, double scale, double xPx, double yPx);

}  // namespace helper
