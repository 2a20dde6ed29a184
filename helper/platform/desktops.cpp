// The compositions: which backend answers each service of a kind of desktop, and what each
// service is given of the others.
#include "helper/platform/desktops.h"

#include <cstdlib>

#include "helper/platform/atspi/atspi_accessibility.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/no_accessibility.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

// The services are members of a base that is built before `Desktop`, which refers to them; a
// service that needs another is given it here, declared after it.
struct SimulatedServices {
  SimulatedFiles files;
  SimulatedWindows windows;
  SimulatedInput input;
  SimulatedCapture capture;
  SimulatedAccessibility accessibility;
  SimulatedWorkspace workspace{files};
  SimulatedPasteboard pasteboard;
};

class SimulatedDesktop final : private SimulatedServices, public Desktop {
 public:
  using S = SimulatedServices;
  SimulatedDesktop()
      : Desktop(S::windows, S::input, S::capture, S::workspace, S::pasteboard, S::files) {}

 private:
  AccessibilityService& connectAccessibility() override { return S::accessibility; }
};

struct X11Services {
  X11Files files;
  X11Windows windows;
  X11Input input;
  X11Capture capture;
  X11Workspace workspace{files};
  X11Pasteboard pasteboard;
};

// AT-SPI asks the X11 window system for window numbers, placements and background focus.
class X11AtspiDesktop final : private X11Services, public Desktop {
 public:
  using S = X11Services;
  X11AtspiDesktop()
      : Desktop(S::windows, S::input, S::capture, S::workspace, S::pasteboard, S::files) {
    noteWaylandSession();
  }

 private:
  AccessibilityService& connectAccessibility() override {
    // libatspi opens the display too: Xlib must be ready for threads first.
    prepareX11ForOtherClients();
    atspi_ = makeAtspiAccessibility(S::windows);
    if (atspi_) return *atspi_;
    return none_;
  }

  std::unique_ptr<AccessibilityService> atspi_;
  NoAccessibility none_;
};

// KWin answers the window list, capture, activation and the clipboard; files and desktop
// entries are the X11 backend's.
struct KdeServices {
  X11Files files;
  KdeWindows windows;
  KdeInput input;
  KdeCapture capture;
  X11Workspace launcher{files};
  KdeWorkspace workspace{launcher};
  KdePasteboard pasteboard;
};

// AT-SPI asks KWin's window list for window numbers and for the surfaces that Wayland clients
// measure their extents from.
class KdeAtspiDesktop final : private KdeServices, public Desktop {
 public:
  using S = KdeServices;
  KdeAtspiDesktop()
      : Desktop(S::windows, S::input, S::capture, S::workspace, S::pasteboard, S::files) {}

 private:
  AccessibilityService& connectAccessibility() override {
    // libatspi may open XWayland's display: Xlib must be ready for threads first.
    prepareX11ForOtherClients();
    atspi_ = makeAtspiAccessibility(S::windows);
    if (atspi_) return *atspi_;
    return none_;
  }

  std::unique_ptr<AccessibilityService> atspi_;
  NoAccessibility none_;
};

bool nonEmpty(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::unique_ptr<Desktop> makeSimulatedDesktop() {
  return std::make_unique<SimulatedDesktop>();
}

std::unique_ptr<Desktop> makeX11AtspiDesktop() {
  return std::make_unique<X11AtspiDesktop>();
}

std::unique_ptr<Desktop> makeKdeAtspiDesktop() {
  return std::make_unique<KdeAtspiDesktop>();
}

std::unique_ptr<Desktop> makeSessionDesktop() {
  if (nonEmpty("VELTO_SIM_SCENE")) return makeSimulatedDesktop();
  if (nonEmpty("WAYLAND_DISPLAY") && kwinOwnsSession()) return makeKdeAtspiDesktop();
  if (nonEmpty("DISPLAY")) return makeX11AtspiDesktop();
  return makeSimulatedDesktop();
}

}  // namespace platform
