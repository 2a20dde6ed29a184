// The applications behind a Wayland compositor's windows, named by their desktop entries.
#pragma once

#ifndef VELTO_PLATFORM_WAYLAND
#error "only the Wayland backends (helper_platform_wayland and its users) include it"
#endif

#include <string>
#include <vector>

#include "helper/platform/workspace.h"

namespace platform::wayland {

// A window's process as the compositor names it.
struct WindowOwner {
  Pid pid = 0;
  // The compositor's name of the application (a desktop file name without ".desktop", a Wayland
  // app id or a window class); empty when it has none.
  std::string desktopEntry;
  std::string title;
};

// One application per process that has a window, in the windows' order (front to back).
std::vector<RunningApplication> applicationsOf(const std::vector<WindowOwner>& windows);

}  // namespace platform::wayland
