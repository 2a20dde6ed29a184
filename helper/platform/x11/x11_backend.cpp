#include "helper/platform/x11/x11_backend.h"

#include "helper/platform/x11/display.h"
#include "helper/platform/x11/x11_desktop_backend.h"

namespace platform {

std::unique_ptr<Backend> makeX11DesktopBackend(
    std::function<std::unique_ptr<AccessibilityService>()> connectAccessibility) {
  return std::make_unique<X11DesktopBackend>(std::move(connectAccessibility));
}

AccessibilityService& X11DesktopBackend::accessibility() {
  // The accessibility library opens the display too: Xlib must be ready for threads first.
  std::call_once(accessibilityConnected_, [this] {
    x11::prepareXlib();
    accessibility_ = connectAccessibility_();
  });
  return accessibility_ ? *accessibility_ : noAccessibility_;
}

}  // namespace platform
