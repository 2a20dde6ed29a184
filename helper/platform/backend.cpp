#include "helper/platform/backend.h"

#include <cstdlib>
#include <memory>

#include "helper/platform/atspi/atspi_accessibility.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

bool nonEmpty(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// A named scene means the simulated desktop; else a Wayland session that KWin owns means the
// KDE Plasma desktop; else a display means the X11 desktop. Each has the AT-SPI bus for
// accessibility.
std::unique_ptr<Backend> chooseBackend() {
  if (nonEmpty("VELTO_SIM_SCENE")) return makeSimulatedBackend();
  if (nonEmpty("WAYLAND_DISPLAY") && kwinOwnsSession()) {
    return makeKdeDesktopBackend(makeX11ServicesForWayland(makeAtspiAccessibility));
  }
  if (nonEmpty("DISPLAY")) return makeX11DesktopBackend(makeAtspiAccessibility);
  return makeSimulatedBackend();
}

}  // namespace

Backend& backend() {
  // Never destroyed: a capture that hangs is left running on its own thread, which may still use
  // the backend while the process exits.
  static Backend& chosen = *chooseBackend().release();
  return chosen;
}

}  // namespace platform
