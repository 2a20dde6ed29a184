// Waiting until a client has handled the events it was given: the window manager's ping
// (_NET_WM_PING), which a client answers in the order of its events.
#pragma once
#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include "helper/platform/x11/xlib.h"

namespace x11 {

// Pings the client of `window` and waits (at most a second) for its answer, which it sends
// after handling the events it had before, and after the requests those made it send. Events
// sent on another connection must have reached the server first (XSync). False at once when
// the client takes no pings.
bool awaitPong(Window window);

}  // namespace x11
