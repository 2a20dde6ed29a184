// Pictures of X windows and of areas of the root window, as 8-bit RGBA images.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include "helper/platform/screen_capture.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {

// The client area of the mapped client window `window`: through the Composite extension (the
// window's own pixmap) where the server has it, else what the screen shows there. Raises
// `platform::ServiceError` when the window is gone or not mapped.
platform::Image captureWindow(Display* display, Window window);

// The area `frame` (root coordinates) of the screen as it is shown.
platform::Image captureRootArea(Display* display, const platform::Rect& frame);

}  // namespace x11
