// Where the elements of an accessible window lie on the screen, and which of their states tell
// whether they show. Most toolkits report screen coordinates and set every state themselves;
// GTK 4 measures all extents from its window's corner (the window itself at 0, 0) and sets
// "showing" and "enabled" on its windows alone, "visible" and "sensitive" on everything.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include <cstdint>

#include "helper/platform/accessibility.h"
#include "helper/platform/geometry.h"
#include "helper/platform/windows.h"

namespace platform::atspi {

struct Placement {
  bool relative = false;  // extents measured from the window's corner…
  Point origin;           // …which lies here on the screen

  // Extents as the toolkit reported them, in screen coordinates.
  Rect toScreen(const Rect& extents) const;
  // A screen point in the toolkit's coordinates.
  Point toToolkit(Point point) const;
  // States (bit n for state n) with the stand-ins of a relative window added: "showing" where
  // "visible", "enabled" where "sensitive".
  std::uint64_t withStandIns(std::uint64_t states) const;
};

// Whether the toolkit of the application that `object` belongs to measures extents from its
// windows' corners: GTK from version 4 (an X11 client of GTK 4 cannot learn where its window is).
bool measuresFromWindow(AtspiAccessible* object);
// The placement of the elements of the accessible window of process `pid` whose extents, as
// reported, are `frame`: for a toolkit that measures from the window, the corner of the window
// of `pid` that window_match.h finds for the frame in the list of `windows`; for a native
// Wayland window of any toolkit, the corner of the window or surface nearest the frame's size
// (not `relative`: the states are the toolkit's own); else the plain one.
Placement placementOfWindow(WindowService& windows, bool fromWindow, Pid pid,
                            const AXResult<Rect>& frame);
// The placement of the window that holds `object` (its ancestor just below the application);
// the plain one for applications and for objects whose window cannot be read. Callers hold the
// lock of atspi_element.h.
Placement placementOf(WindowService& windows, AtspiAccessible* object);

// Whether `object` has `state` or, where its toolkit measures from the window (`fromWindow`, as
// `measuresFromWindow` tells), its stand-in: the one rule for which elements show and which are
// enabled.
bool hasStateOrStandIn(AtspiAccessible* object, AtspiStateType state, bool fromWindow);
// The extents of `object` (atspi_queries.h `extentsOf`) in screen coordinates.
AXResult<Rect> placedExtentsOf(AtspiAccessible* object, const Placement& placement);

}  // namespace platform::atspi
