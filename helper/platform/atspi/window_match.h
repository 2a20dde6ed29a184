// Finding the window server's window of an accessible window.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <cstdint>
#include <optional>
#include <vector>

#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"

namespace platform::atspi {

// How far apart an accessible window's edges and its window's bounds may lie: toolkits report
// the frame with the window manager's decorations (title bar, borders) or with client-side
// shadows, while the window list has the client window.
constexpr double kDecorationAllowance = 64;

// The number of the window of process `pid` in `windows` whose bounds match `frame`: the same
// bounds, else the one whose edges lie nearest, each within `kDecorationAllowance`.
std::optional<std::uint32_t> matchWindowNumber(Pid pid, const Rect& frame,
                                               const std::vector<WindowListEntry>& windows);

}  // namespace platform::atspi
