// The compositions: which backend answers each service of a kind of desktop, and what each
// service is given of the others.
#include "helper/platform/desktops.h"

#include <cstdlib>

#include "helper/platform/atspi/atspi_accessibility.h"
#include "helper/platform/gnome/gnome_backend.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/unserved_session.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

bool nonEmpty(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// A session without a desktop the helper can serve: every service but files fails, saying what
// the helper looked for.
std::unique_ptr<Desktop> makeUnservedDesktop() {
  return std::make_unique<Desktop>(
      DesktopServices{std::make_unique<UnservedWindows>(), std::make_unique<UnservedInput>(),
                      std::make_unique<UnservedCapture>(), std::make_unique<UnservedWorkspace>(),
                      std::make_unique<UnservedPasteboard>(), makeX11Files()},
      [](WindowService&) { return nullptr; });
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
  return std::make_unique<Desktop>(
      DesktopServices{makeX11Windows(), makeX11Input(), makeX11Capture(), makeX11Workspace(),
                      makeX11Pasteboard(), makeX11Files()},
      [](WindowService& windows) {
        // libatspi opens the display too: Xlib must be ready for threads first.
        prepareX11ForOtherClients();
        return makeAtspiAccessibility(windows);
      });
}

// KWin answers the window list, capture and activation; files, desktop entries and the
// clipboard (XWayland's selections, where there is a display) are the X11 backend's. AT-SPI asks
// KWin's window list for window numbers and for the surfaces that Wayland clients measure their
// extents from.
std::unique_ptr<Desktop> makeKdeAtspiDesktop() {
  return std::make_unique<Desktop>(
      DesktopServices{makeKdeWindows(), makeKdeInput(), makeKdeCapture(),
                      makeKdeWorkspace(makeX11Workspace()), makeKdePasteboard(), makeX11Files()},
      [](WindowService& windows) {
        // libatspi may open XWayland's display: Xlib must be ready for threads first.
        prepareX11ForOtherClients();
        return makeAtspiAccessibility(windows);
      });
}

// The helper's shell extension answers the window list, activation, the pointer and the
// clipboard; Mutter the pictures and display-level input; files and desktop entries are the X11
// backend's, which need no display. AT-SPI asks the shell's window list for window numbers and
// for the surfaces that Wayland clients measure their extents from. Until the shell has loaded
// the extension there is no window list: accessibility is not trusted, and the window service
// says how to set it up.
std::unique_ptr<Desktop> makeGnomeAtspiDesktop() {
  auto shell = std::make_shared<GnomeShell>();
  return std::make_unique<Desktop>(
      DesktopServices{makeGnomeWindows(shell), makeGnomeInput(shell), makeGnomeCapture(shell),
                      makeGnomeWorkspace(shell, makeX11Workspace()), makeGnomePasteboard(shell),
                      makeX11Files()},
      [shell](WindowService& windows) -> std::unique_ptr<AccessibilityService> {
        if (!shell->extensionLoaded()) return nullptr;
        return makeAtspiAccessibility(windows);
      });
}

std::unique_ptr<Desktop> makeSessionDesktop() {
  if (nonEmpty("VELTO_SIM_SCENE")) return makeSimulatedDesktop();
  if (nonEmpty("WAYLAND_DISPLAY")) {
    if (gnomeShellOwnsSession()) return makeGnomeAtspiDesktop();
    if (kwinOwnsSession()) return makeKdeAtspiDesktop();
  }
  if (nonEmpty("DISPLAY")) return makeX11AtspiDesktop();
  return makeUnservedDesktop();
}

}  // namespace platform
