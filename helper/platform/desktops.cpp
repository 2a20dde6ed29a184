// The compositions: which backend answers each service of a kind of desktop, and what each
// service is given of the others.
#include "helper/platform/desktops.h"

#include <cstdlib>

#include "helper/platform/atspi/atspi_accessibility.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

bool nonEmpty(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::unique_ptr<Desktop> makeSimulatedDesktop() {
  return std::make_unique<Desktop>(
      DesktopServices{makeSimulatedWindows(), makeSimulatedInput(), makeSimulatedCapture(),
                      makeSimulatedWorkspace(), makeSimulatedPasteboard(), makeSimulatedFiles()},
      [](WindowService&) { return makeSimulatedAccessibility(); });
}

// AT-SPI asks the X11 window system for window numbers, placements and background focus.
std::unique_ptr<Desktop> makeX11AtspiDesktop() {
  noteWaylandSession();
  return std::make_unique<Desktop>(
      DesktopServices{makeX11Windows(), makeX11Input(), makeX11Capture(), makeX11Workspace(),
                      makeX11Pasteboard(), makeX11Files()},
      [](WindowService& windows) {
        // libatspi opens the display too: Xlib must be ready for threads first.
        prepareX11ForOtherClients();
        return makeAtspiAccessibility(windows);
      });
}

std::unique_ptr<Desktop> makeSessionDesktop() {
  if (!nonEmpty("VELTO_SIM_SCENE") && nonEmpty("DISPLAY")) return makeX11AtspiDesktop();
  return makeSimulatedDesktop();
}

}  // namespace platform
