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

namespace gnome {
class RemoteInput;
}
namespace wayland {
class FocusLoan;
}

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

// The shell's windows. Accessibility reaches Wayland clients without the focus, so background
// actions run as they are.
class GnomeWindows final : public WindowService {
 public:
  explicit GnomeWindows(std::shared_ptr<GnomeShell> shell) : shell_(std::move(shell)) {}

  std::optional<std::vector<WindowListEntry>> windowList() override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  void actInBackground(Pid pid, const std::function<void()>& action) override;

 private:
  std::shared_ptr<GnomeShell> shell_;
};

// Mutter's screen casts; `requestScreenCaptureAccess` installs and enables the extension.
class GnomeCapture final : public CaptureService {
 public:
  explicit GnomeCapture(std::shared_ptr<GnomeShell> shell) : shell_(std::move(shell)) {}

  ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  bool displayIsMain(std::uint32_t displayID) override;
  Image captureImage(const ContentFilter& filter,
                     const StreamConfiguration& configuration) override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  std::string screenshotToolPath() override;

 private:
  std::shared_ptr<GnomeShell> shell_;
};

// The applications behind the shell's windows, the focused one, and activation; `launcher`
// finds and launches desktop entries.
class GnomeWorkspace final : public WorkspaceService {
 public:
  GnomeWorkspace(std::shared_ptr<GnomeShell> shell, std::unique_ptr<WorkspaceService> launcher)
      : shell_(std::move(shell)), launcher_(std::move(launcher)) {}

  using WorkspaceService::runningApplications;

  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  bool activateApplication(Pid pid, bool allWindows) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override;

 private:
  std::shared_ptr<GnomeShell> shell_;
  std::unique_ptr<WorkspaceService> launcher_;
};

// Pointer and key events through a remote-desktop session of Mutter's (started on first use, on
// a connection of its own), at the display level or, for one process, while its window has the
// focus for the time (MAPPING.md); the pointer's position from the shell.
class GnomeInput final : public InputService {
 public:
  explicit GnomeInput(std::shared_ptr<GnomeShell> shell);
  ~GnomeInput() override;

  void postToPid(Pid pid, const Event& event) override;
  void post(EventTapLocation location, const Event& event) override;
  std::optional<Point> pointerLocation() override;

 private:
  void send(const Event& event);
  // The window `pid` has the focus; the shell's number of the window that had it.
  std::optional<std::string> focus(Pid pid);
  void giveBack(const std::string& window);

  std::shared_ptr<GnomeShell> shell_;
  std::mutex mutex_;
  GDBusConnection* inputBus_ = nullptr;
  std::unique_ptr<gnome::RemoteInput> remote_;
  std::unique_ptr<wayland::FocusLoan> loan_;
};

// The shell's clipboard (CLIPBOARD), text only; the count is the shell's count of the
// clipboard's owners since the extension was enabled.
class GnomePasteboard final : public PasteboardService {
 public:
  explicit GnomePasteboard(std::shared_ptr<GnomeShell> shell) : shell_(std::move(shell)) {}

  std::int64_t pasteboardChangeCount() override;
  std::int64_t pasteboardClearContents() override;
  bool pasteboardSetString(std::string_view text) override;
  std::optional<std::string> pasteboardString() override;

 private:
  std::shared_ptr<GnomeShell> shell_;
};

}  // namespace platform
