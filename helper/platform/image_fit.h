// Bringing a captured picture to the size a capture was configured for, shared by the
// backends that capture whole windows or screens and fit them afterwards.
#pragma once

#include "helper/platform/screen_capture.h"

namespace platform {

// `content` at the configured size: stretched to it when `scalesToFit`, else drawn at its own
// size from the top-left corner (cut off or padded with transparent pixels).
Image fitImage(Image content, const StreamConfiguration& configuration);

}  // namespace platform
