// The services of KDE Plasma on Wayland (see MAPPING.md): KWin's window list and activation
// through its scripts, its screenshot service for capture, its fake-input protocol for the
// pointer, its data-control protocol for the clipboard. The other services of the desktop
// (accessibility, files, launching) come from elsewhere in the composition.
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_KDE) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the KDE backend (helper_platform_kde) and desktops.cpp include this header"
#endif

#include <memory>

#include "helper/platform/desktop.h"

namespace platform {

// Whether KWin owns the session: its name org.kde.KWin on the session bus.
bool kwinOwnsSession();

// KWin's windows. Accessibility reaches Wayland clients without the focus, so background
// actions run as they are.
std::unique_ptr<WindowService> makeKdeWindows();
// KWin's screenshots; `requestScreenCaptureAccess` does Plasma's set-up (plasma_setup.h).
std::unique_ptr<CaptureService> makeKdeCapture();
// The applications behind KWin's windows, the active one, and activation; `launcher` finds and
// launches desktop entries.
std::unique_ptr<WorkspaceService> makeKdeWorkspace(std::unique_ptr<WorkspaceService> launcher);
// Pointer and key events through KWin's fake-input protocol (connected on first use), at the
// hardware level or, for one process, while its window has the focus for the time (MAPPING.md);
// the pointer position from KWin.
std::unique_ptr<InputService> makeKdeInput();
// The clipboard through KWin's data-control protocol, which needs no window and no focus.
std::unique_ptr<PasteboardService> makeKdePasteboard();

}  // namespace platform
