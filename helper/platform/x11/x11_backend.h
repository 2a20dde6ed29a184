// The backend for a real X11 desktop (see MAPPING.md for how each service maps onto X11, the
// XDG desktop entries and the X selections).
#pragma once

// The backend's entry header: backend.cpp, which chooses the process's backend, includes it.
#if !defined(VELTO_PLATFORM_X11) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the X11 backend (helper_platform_x11) and backend.cpp include this header"
#endif

#include <functional>
#include <memory>

#include "helper/platform/backend.h"

namespace platform {

// The X11 desktop of the display named by DISPLAY. `connectAccessibility` is called on the first
// accessibility call, after Xlib is prepared for threads, and gives the service that answers
// them; null means there is no accessibility bus (nothing is trusted, every call fails with
// `AXError::apiDisabled`). Commands that need no accessibility never connect to its bus.
// When WAYLAND_DISPLAY is set, it writes one line on standard error saying what a Wayland
// session hides from it (MAPPING.md, "Wayland sessions").
std::unique_ptr<Backend> makeX11DesktopBackend(
    std::function<std::unique_ptr<AccessibilityService>()> connectAccessibility);

// The same backend for the services a Wayland compositor's backend passes on (accessibility,
// files, launching, and XWayland's display where there is one), without that line: the
// compositor's backend sees the native windows itself.
std::unique_ptr<Backend> makeX11ServicesForWayland(
    std::function<std::unique_ptr<AccessibilityService>()> connectAccessibility);

}  // namespace platform
