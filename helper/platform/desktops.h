// The kinds of desktop the helper drives, each composed in desktops.cpp from the services of
// its backends. The one place that may include the backends' entry headers.
#pragma once

#include <memory>

#include "helper/platform/desktop.h"

namespace platform {

// Every service answered from the scene that VELTO_SIM_SCENE names (sim/SCENE.md).
std::unique_ptr<Desktop> makeSimulatedDesktop();

// The X11 desktop of the display named by DISPLAY (x11/MAPPING.md), its accessibility through
// the AT-SPI bus (atspi/MAPPING.md); without a bus nothing is trusted and every accessibility
// call fails with `AXError::apiDisabled`. In a Wayland session it writes one line on standard
// error saying what that hides from it (x11/MAPPING.md, "Wayland sessions").
std::unique_ptr<Desktop> makeX11AtspiDesktop();

// KDE Plasma's Wayland session (kde/MAPPING.md): KWin's windows, capture and activation, the
// accessibility of AT-SPI, files and desktop entries as on X11.
std::unique_ptr<Desktop> makeKdeAtspiDesktop();

// GNOME Shell's Wayland session (gnome/MAPPING.md): the helper's shell extension for windows,
// activation, the pointer and the clipboard, Mutter's screen casts and remote-desktop input,
// the accessibility of AT-SPI, files and desktop entries as on X11.
std::unique_ptr<Desktop> makeGnomeAtspiDesktop();

// The desktop of this session: the simulated one when VELTO_SIM_SCENE is non-empty; else, when
// WAYLAND_DISPLAY is set, GNOME Shell when org.gnome.Shell is on the session bus or KDE Plasma
// when KWin is; else X11 with AT-SPI when there is a DISPLAY; else a desktop whose every
// service fails, saying what the helper looked for (unserved_session.h).
std::unique_ptr<Desktop> makeSessionDesktop();

}  // namespace platform
