#include "helper/platform/x11/x11_backend.h"

#include "helper/platform/x11/x11_desktop_backend.h"

namespace platform {

std::unique_ptr<Backend> makeX11DesktopBackend(
    std::unique_ptr<AccessibilityService> accessibility) {
  return std::make_unique<X11DesktopBackend>(std::move(accessibility));
}

}  // namespace platform
