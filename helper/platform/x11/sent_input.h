// Which applications take input events sent to their windows (XSendEvent) as they take the
// server's own: those of GTK 3 and Qt 5. GTK 4 reads input only through XInput 2, where events
// cannot be sent; Chromium (which maps GTK 3 for its dialogs) has ended on sent keys.
#pragma once
#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include "helper/platform/workspace.h"

namespace x11 {

// Whether the process `pid` runs a program of the Chromium family (its /proc/<pid>/exe).
bool isChromiumProcess(platform::Pid pid);

// Whether the process `pid` takes sent input: GTK 3 or Qt 5 mapped into it (its
// /proc/<pid>/maps), and no Chromium-based program.
bool takesSentInput(platform::Pid pid);

}  // namespace x11
