// The backend for a real X11 desktop (see MAPPING.md for how each service maps onto X11, the
// XDG desktop entries and the X selections).
#pragma once

#include <memory>

#include "helper/platform/backend.h"

namespace platform {

// The X11 desktop of the display named by DISPLAY, with `accessibility` answering the
// accessibility calls; a null `accessibility` means there is no accessibility bus (nothing is
// trusted, every call fails with `AXError::apiDisabled`).
std::unique_ptr<Backend> makeX11DesktopBackend(std::unique_ptr<AccessibilityService> accessibility);

}  // namespace platform
