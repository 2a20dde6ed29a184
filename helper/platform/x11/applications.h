// Running applications of the X11 desktop: the processes that own top-level client windows,
// named after their desktop entries.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/platform/workspace.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {

// The folder that presents the desktop entries as "<desktop id>.app" bundles.
inline constexpr std::string_view kApplicationsFolder = "/Applications";

// "/Applications/<id>.app" for the desktop id `id`.
std::string bundlePath(std::string_view id);

// The desktop id of a bundle path of the applications folder; absent for any other path.
std::optional<std::string> desktopIdOfBundlePath(std::string_view path);

// The name the file manager shows for `path`: "<entry name>.app" for the bundle of a desktop
// entry with a name, else the path's last component.
std::string displayName(const std::string& path);

// One application per process that owns a client window, in the order of their first
// windows (oldest first).
std::vector<platform::RunningApplication> runningApplications(Display* display);

// The application of `pid`; absent when it owns no client window.
std::optional<platform::RunningApplication> runningApplication(Display* display, platform::Pid pid);

}  // namespace x11
