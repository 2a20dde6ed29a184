// The services of a real X11 desktop (see MAPPING.md for how each maps onto X11, the XDG
// desktop entries and the X selections). The display is opened on first use, so services that
// are never asked anything need no X server.
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_X11) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the X11 backend (helper_platform_x11) and desktops.cpp include this header"
#endif

#include <memory>

#include "helper/platform/desktop.h"

namespace platform {

// The services of the X11 desktop; they share one connection to the display (display.h).
std::unique_ptr<WindowService> makeX11Windows();
std::unique_ptr<InputService> makeX11Input();
std::unique_ptr<CaptureService> makeX11Capture();
std::unique_ptr<WorkspaceService> makeX11Workspace();
std::unique_ptr<PasteboardService> makeX11Pasteboard();
std::unique_ptr<FileService> makeX11Files();

// Makes Xlib ready for threads; called before another library of the process (libatspi) opens
// the display too.
void prepareX11ForOtherClients();

// In a Wayland session the display is XWayland's: writes one line on standard error saying
// what that hides (MAPPING.md, "Wayland sessions"); nothing elsewhere.
void noteWaylandSession();

}  // namespace platform
