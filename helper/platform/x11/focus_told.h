// Telling one window that it has the input focus, by events sent to it alone: the server's
// focus and the active window stay where they are. Toolkits that ask for activation when they
// are acted on while they believe another window has the focus (Qt on a press, Chromium when
// accessibility moves its focus) leave the active window alone while they believe it.
#pragma once
#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include "helper/platform/x11/xlib.h"

namespace x11 {

// Sends `window` a FocusIn (`in`) or a FocusOut, as if the focus had moved to it or away.
// Toolkits take a focus change in only after the batch of events that brought it (Qt), or
// handle what an action made them do only later (Chromium): both directions return once the
// window's client has answered a ping sent after the event, so that a FocusIn is taken in
// before what follows, and a FocusOut comes after the client handled what went before.
void tellFocus(Display* display, Window window, bool in);

}  // namespace x11
