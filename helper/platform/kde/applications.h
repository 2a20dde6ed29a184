// The applications behind KWin's windows, named by their desktop files.
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <vector>

#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/workspace.h"

namespace platform::kde {

// One application per process that has a window, in the windows' order (front to back).
std::vector<RunningApplication> applicationsOf(const std::vector<KWinWindow>& windows);

}  // namespace platform::kde
