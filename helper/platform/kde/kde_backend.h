// The backend for KDE Plasma on Wayland (see MAPPING.md): KWin's window list and activation
// through its scripts, its screenshot service for capture, and the services it does not take
// over (accessibility, files, launching, input and the clipboard) from `rest`.
#pragma once

// The backend's entry header: backend.cpp, which chooses the process's backend, includes it.
#if !defined(VELTO_PLATFORM_KDE) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the KDE backend (helper_platform_kde) and backend.cpp include this header"
#endif

#include <memory>

#include "helper/platform/backend.h"

namespace platform {

// Whether KWin owns the session: its name org.kde.KWin on the session bus.
bool kwinOwnsSession();

std::unique_ptr<Backend> makeKdeDesktopBackend(std::unique_ptr<Backend> rest);

}  // namespace platform
