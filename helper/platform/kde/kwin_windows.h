// KWin's windows as its scripts see them (window_list.js), and activation (activate_window.js).
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/workspace.h"

namespace platform::kde {

struct KWinWindow {
  std::string internalId;    // KWin's UUID, for its own calls
  std::uint32_t number = 0;  // the helper's window number, derived from the UUID (see numberOf)
  std::string caption;
  Pid pid = 0;
  Rect frame;          // KWin's frame geometry, logical pixels of the desktop
  Rect buffer;         // where the client's buffer lies: with client-side shadows, without KWin's
                       // decoration
  bool native = true;  // a Wayland client, not an X11 one through XWayland
  bool active = false;
  bool minimized = false;
  bool onCurrentDesktop = true;
  bool keepAbove = false;
  std::string desktopFile;  // the application's desktop file name, without ".desktop"
};

struct KWinDesktop {
  std::vector<KWinWindow> windows;  // front to back
  Rect screen;                      // the extent of every output together
};

// Reads the windows; raises `ServiceError` as `runKWinScript` does.
KWinDesktop readKWinDesktop();

// The window number that stands for a KWin UUID: its first 32 bits, the same in every helper
// process for the window's whole life. Zero when `internalId` is not a UUID.
std::uint32_t numberOf(const std::string& internalId);

// Whether the window shows: not minimized, on the current virtual desktop.
inline bool visible(const KWinWindow& w) {
  return !w.minimized && w.onCurrentDesktop;
}

// Where the pointer is; raises `ServiceError` as `runKWinScript` does.
Point readKWinPointer();

// Makes `window` active; false when KWin no longer has it.
bool activateKWinWindow(const KWinWindow& window);

}  // namespace platform::kde
