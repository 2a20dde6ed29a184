// The helper's own GNOME Shell extension (shell-extension/extension.js) as the backend sees it:
// what only the shell knows, over the session bus.
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/geometry.h"

namespace platform::gnome {

// The bus name and the interface version of the extension in this build; a shell that still
// runs an older copy answers another version until the next login.
inline constexpr const char* kShellExtensionBusName = "org.velto.Helper.Shell";
inline constexpr std::uint32_t kShellExtensionVersion = 2;

// One window as the shell has it. Rectangles are in the desktop's logical coordinates.
struct ShellWindow {
  std::uint64_t id = 0;  // the shell's own number, the same for the window's life
  std::string title;
  std::int64_t pid = 0;  // 0 when the shell does not know it
  std::string wmClass;
  std::string appId;  // the application's id (GTK application or sandbox), empty when none
  Rect frame;         // what the user sees as the window, without client-side shadows
  Rect buffer;        // the client's whole surface, shadows included
  bool focused = false;
  bool minimized = false;
  bool onScreen = false;  // on the active workspace and not minimized or hidden
  bool normal = false;    // a normal top-level window (not a dialog, menu or the like)
  bool skipTaskbar = false;
  bool wayland = false;  // a native Wayland client rather than an XWayland one
};

struct ShellMonitor {
  Rect frame;
  double scale = 1;
  bool primary = false;
};

// Whether the extension of this build answers on `bus`.
bool shellExtensionLoaded(GDBusConnection* bus);

// The windows, front to back. Calls throw ServiceError when the extension does not answer.
std::vector<ShellWindow> shellWindows(GDBusConnection* bus);
std::vector<ShellMonitor> shellMonitors(GDBusConnection* bus);
// Activates (raises and focuses) the window `id`; false when there is no such window.
bool activateShellWindow(GDBusConnection* bus, std::uint64_t id);
Point shellPointerPosition(GDBusConnection* bus);
// Clutter's modifier mask of the seat (Shift is 1).
std::uint32_t shellModifierState(GDBusConnection* bus);
std::string shellClipboardText(GDBusConnection* bus);
void setShellClipboardText(GDBusConnection* bus, const std::string& text);
// How often the clipboard's owner has changed since the extension was enabled, by anyone.
std::uint64_t shellClipboardChangeCount(GDBusConnection* bus);
// Leaves the overview the shell starts in, showing the desktop's windows.
void hideShellOverview(GDBusConnection* bus);

// The extension's window list, parsed; throws ServiceError on malformed text.
std::vector<ShellWindow> parseShellWindows(const std::string& json);

}  // namespace platform::gnome
