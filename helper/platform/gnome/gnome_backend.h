// The services of GNOME Shell's Wayland session (see MAPPING.md): the window list, activation,
// the pointer and the clipboard from the helper's own shell extension, pictures from Mutter's
// screen casts, display-level input from Mutter's remote desktop. Accessibility, files and
// launching come from elsewhere in the composition.
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_GNOME) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the GNOME backend (helper_platform_gnome) and desktops.cpp include this header"
#endif

#include <gio/gio.h>

#include <memory>
#include <mutex>

#include "helper/platform/desktop.h"

namespace platform {

// Whether GNOME Shell owns the session: its name org.gnome.Shell on the session bus.
bool gnomeShellOwnsSession();

// The session bus as the GNOME services share it: one connection of the helper's own, made on
// first use.
class GnomeShell {
 public:
  GnomeShell();
  ~GnomeShell();

  // The connection; throws ServiceError when there is no bus.
  GDBusConnection* bus();
  // The connection once the running shell has loaded this build's extension; else throws
  // ServiceError saying how to set the helper up.
  GDBusConnection* extension();
  bool extensionLoaded();

 private:
  std::mutex mutex_;
  GDBusConnection* bus_ = nullptr;
};

// The services of the session, sharing `shell`. The windows: accessibility reaches Wayland
// clients without the focus, so background actions run as they are.
std::unique_ptr<WindowService> makeGnomeWindows(std::shared_ptr<GnomeShell> shell);
// Pointer and key events through a remote-desktop session of Mutter's (started on first use, on
// a connection of its own), at the display level or, for one process, while its window has the
// focus for the time (MAPPING.md); the pointer's position from the shell.
std::unique_ptr<InputService> makeGnomeInput(std::shared_ptr<GnomeShell> shell);
// Mutter's screen casts; `requestScreenCaptureAccess` installs and enables the extension.
std::unique_ptr<CaptureService> makeGnomeCapture(std::shared_ptr<GnomeShell> shell);
// The applications behind the shell's windows, the focused one, and activation; `launcher`
// finds and launches desktop entries.
std::unique_ptr<WorkspaceService> makeGnomeWorkspace(std::shared_ptr<GnomeShell> shell,
                                                     std::unique_ptr<WorkspaceService> launcher);
// The shell's clipboard (CLIPBOARD), text only; the count is the shell's count of the
// clipboard's owners since the extension was enabled.
std::unique_ptr<PasteboardService> makeGnomePasteboard(std::shared_ptr<GnomeShell> shell);

}  // namespace platform
