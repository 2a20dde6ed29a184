// The monitors of the X screen (XRandR), in root coordinates.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <cstdint>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {

struct Monitor {
  std::uint32_t id = 0;  // the first RandR output of the monitor, else its position from 1
  platform::Rect frame;  // root coordinates
};

// The active monitors, the primary one first. Without RandR monitors the whole root window is
// the one monitor (id 1).
std::vector<Monitor> monitors(Display* display);

}  // namespace x11
