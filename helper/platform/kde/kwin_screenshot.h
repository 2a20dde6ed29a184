// Pictures from KWin's screenshot service (org.kde.KWin.ScreenShot2), which writes the pixels
// into a pipe that the caller passes. KWin answers only programs whose desktop file lists the
// interface in X-KDE-DBUS-Restricted-Interfaces (plasma_setup.h).
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <string>

#include "helper/platform/screen_capture.h"

namespace platform::kde {

// The window with KWin's `internalId`, whole even when covered, with its decoration: the
// same rectangle as its frame geometry. Raises `ServiceError` with KWin's reason on refusal.
Image captureKWinWindow(const std::string& internalId);

// Whether KWin lets this process capture: a picture of one pixel.
bool screenshotAllowed();

// Everything every output shows, as one picture of the desktop's extent.
Image captureKWinWorkspace();

}  // namespace platform::kde
