// A window's picture as the helper reports it: Mutter records the window into a monitor-sized
// frame with the window's buffer (client-side shadows included) at the origin, so the
// recording is cropped to the window's frame.
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <gio/gio.h>

#include <chrono>

#include "helper/platform/gnome/shell_extension.h"
#include "helper/platform/screen_capture.h"

namespace platform::gnome {

// The part of `recorded` that shows `window`'s frame; `scale` is the monitor's pixels per
// logical pixel. Clamped to the recording.
Image cropToFrame(const Image& recorded, const ShellWindow& window, double scale);

// The whole window, also when covered, cropped to its frame.
Image windowPicture(GDBusConnection* bus, const ShellWindow& window, double scale,
                    std::chrono::milliseconds limit);

}  // namespace platform::gnome
