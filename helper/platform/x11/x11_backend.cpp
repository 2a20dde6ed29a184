#include "helper/platform/x11/x11_backend.h"

#include <cstdio>
#include <cstdlib>

#include "helper/platform/x11/display.h"
#include "helper/platform/x11/x11_desktop_backend.h"

namespace platform {

namespace {

// In a Wayland session the display is XWayland's: native Wayland windows are out of reach, and
// whoever reads the helper's diagnostics should know why they are missing. Standard output
// carries only replies, so this goes to standard error.
void noteWaylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return;
  std::fputs(
      "velto-cu-helper: WAYLAND_DISPLAY is set: only X11 (XWayland) windows are seen; native "
      "Wayland windows are not listed, captured or sent input\n",
      stderr);
}

}  // namespace

std::unique_ptr<Backend> makeX11DesktopBackend(
    std::function<std::unique_ptr<AccessibilityService>()> connectAccessibility) {
  noteWaylandSession();
  return std::make_unique<X11DesktopBackend>(std::move(connectAccessibility));
}

std::unique_ptr<Backend> makeX11ServicesForWayland(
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
