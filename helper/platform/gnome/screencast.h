// Pictures from Mutter's screen-cast service (org.gnome.Mutter.ScreenCast): a session records
// one window or one monitor into a PipeWire stream, of which the first complete frame is taken.
// Mutter asks the user nothing for its own interface.
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "helper/platform/screen_capture.h"

namespace platform::gnome {

// What to record: the shell's window number, or a monitor's connector name.
struct RecordedWindow {
  std::uint64_t windowId = 0;
};
struct RecordedMonitor {
  std::string connector;
};

// One frame of the window or monitor, in RGBA at the stream's pixel size. Throws ServiceError
// when Mutter refuses, the stream fails, or no frame arrives within `limit`.
Image recordOneFrame(GDBusConnection* bus, const RecordedWindow& window,
                     std::chrono::milliseconds limit);
Image recordOneFrame(GDBusConnection* bus, const RecordedMonitor& monitor,
                     std::chrono::milliseconds limit);

// An active monitor: its connector and where it lies in the desktop's logical coordinates.
struct MonitorPlacement {
  std::string connector;
  Rect frame;
};

// The active monitors, the primary first (org.gnome.Mutter.DisplayConfig).
std::vector<MonitorPlacement> monitorPlacements(GDBusConnection* bus);

}  // namespace platform::gnome
