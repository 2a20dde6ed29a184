#include "helper/platform/backend.h"

#include <cstdlib>

#include "helper/platform/atspi/atspi_accessibility.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

bool nonEmpty(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// A named scene means the simulated desktop; else a display means the X11 desktop, with the
// AT-SPI bus for accessibility.
std::unique_ptr<Backend> chooseBackend() {
  if (!nonEmpty("VELTO_SIM_SCENE") && nonEmpty("DISPLAY")) {
    return makeX11DesktopBackend(makeAtspiAccessibility);
  }
  return makeSimulatedBackend();
}

}  // namespace

Backend& backend() {
  static const std::unique_ptr<Backend> chosen = chooseBackend();
  return *chosen;
}

}  // namespace platform
