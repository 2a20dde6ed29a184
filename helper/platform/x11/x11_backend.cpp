#include "helper/platform/x11/x11_backend.h"

#include <cstdio>
#include <cstdlib>

#include "helper/platform/x11/display.h"

namespace platform {

void prepareX11ForOtherClients() {
  x11::prepareXlib();
}

// Native Wayland windows are out of reach, and whoever reads the helper's diagnostics should
// know why they are missing. Standard output carries only replies, so this goes to standard
// error.
void noteWaylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return;
  std::fputs(
      "velto-cu-helper: WAYLAND_DISPLAY is set: only X11 (XWayland) windows are seen; native "
      "Wayland windows are not listed, captured or sent input\n",
      stderr);
}

}  // namespace platform
