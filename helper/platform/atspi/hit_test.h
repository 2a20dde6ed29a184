// Hit-testing: the deepest accessible object at a point of the screen.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include "helper/platform/atspi/atspi_element.h"
#include "helper/platform/atspi/window_placement.h"

namespace platform::atspi {

// The deepest showing object at the point (x, y) inside `window`, which contains it; the point
// and all extents are in the toolkit's coordinates, states with the stand-ins of `placement`.
// The toolkit's own answer first (Component `GetAccessibleAtPoint`, level by level); where that
// stops at a container, its showing descendants are searched: the deepest whose extents hold the
// point wins, a later sibling (drawn on top) when equally deep. Descendants without extents, or
// whose extents miss the point, are searched through. Callers hold the lock.
Owned<AtspiAccessible> objectAtPoint(Owned<AtspiAccessible> window, gint x, gint y,
                                     const Placement& placement);

}  // namespace platform::atspi
