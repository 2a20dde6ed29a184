// Placing a text caret through the Text interface, the way a click would but without input
// events, so it works in windows that are in the background.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include "helper/platform/accessibility.h"

namespace platform::atspi {

// Puts the caret of `object` at the character at the point (x, y) in the toolkit's coordinates
// (window_placement.h). attributeUnsupported
// without the Text interface; noValue when the toolkit knows no character there; failure when
// it does not move the caret; cannotComplete when it does not answer. Callers hold the lock.
AXError placeCaret(AtspiAccessible* object, gint x, gint y);

}  // namespace platform::atspi
