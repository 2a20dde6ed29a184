// The accessibility service of a Linux desktop: the AT-SPI2 accessibility bus through libatspi.
// Element roles, attributes and actions are translated to the names the helper works with
// (MAPPING.md next to this file has the whole table).
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_ATSPI) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the AT-SPI backend (helper_platform_atspi) and desktops.cpp include this header"
#endif

#include <memory>

#include "helper/platform/accessibility.h"
#include "helper/platform/windows.h"

namespace platform {

// The service of the accessibility bus that libatspi finds for this process (through DISPLAY
// and the session bus), or nullptr when it cannot be reached. libatspi keeps one connection per
// process: make at most one. `windows` is the desktop's window system: the list that window
// numbers, and the placement of windows that measure from their corner, come from, and the
// focus that background actions need.
std::unique_ptr<AccessibilityService> makeAtspiAccessibility(WindowService& windows);

}  // namespace platform
