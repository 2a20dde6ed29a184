// The first complete frame of a PipeWire video stream, as a client of the user's PipeWire
// daemon (the one the compositor records into), in shared memory.
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <chrono>
#include <cstdint>

#include "helper/platform/screen_capture.h"

namespace platform::gnome {

// Connects to the node `nodeId`, takes the first frame that holds a picture and converts it to
// RGBA; throws ServiceError when PipeWire fails or nothing arrives within `limit`.
Image firstPipeWireFrame(std::uint32_t nodeId, std::chrono::milliseconds limit);

}  // namespace platform::gnome
