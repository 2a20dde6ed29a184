// What Plasma needs before KWin serves the helper its restricted interfaces: a desktop file for
// the user whose Exec is the helper's own executable (KWin matches the caller's executable
// against it) and which names the screenshot service (X-KDE-DBUS-Restricted-Interfaces) and the
// fake-input protocol (X-KDE-Wayland-Interfaces), then the desktop-file cache rebuilt
// (kbuildsycoca5), which a running KWin reads again within seconds.
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <filesystem>
#include <string>

namespace platform::kde {

inline constexpr const char* kHelperDesktopFile = "velto-cu-helper.desktop";

// Where the desktop file goes: $XDG_DATA_HOME/applications, ~/.local/share/applications when
// that variable is unset.
std::filesystem::path helperDesktopFilePath();

// The file's text for the helper at `executable`.
std::string helperDesktopFileText(const std::string& executable);

// Whether the file says what `installHelperDesktopFile` would write now: the interfaces of this
// build, for this process's executable.
bool helperDesktopFileCurrent();

// Writes the file for this process's executable (unchanged when it already says the same) and
// rebuilds the cache. Raises `ServiceError` when the file cannot be written.
void installHelperDesktopFile();

}  // namespace platform::kde
