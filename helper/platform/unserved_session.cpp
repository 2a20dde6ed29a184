/*
 * Answers calls to the desktop services by throwing, through one shared function that the methods
 * here all end in. That function builds its message from the environment at the moment of the
 * call, so nothing is stored and no order of calls matters. Callers get the failure as an
 * exception, never as an empty list, a false or an absent value.
 */
#include "helper/platform/unserved_session.h"

#include <cstdlib>

#include "helper/platform/service_error.h"

namespace platform {
namespace {

// Being noreturn lets the methods with a result end in this call without a return statement.
[[noreturn]] void unserved() {
  throw ServiceError(unservedSessionReason());
}

}  // namespace

std::string unservedSessionReason() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset. With WAYLAND_DISPLAY=wayland-0 the message names wayland-0
  // and the two compositors not found.
  std::string found = wayland && *wayland
                          ? std::string("the Wayland display ") + wayland +
                                " is served by neither GNOME Shell (org.gnome.Shell) nor KWin "
                                "(org.kde.KWin) on the session bus"
                          : "WAYLAND_DISPLAY is not set";
  // The text says that DISPLAY is not set without looking at it here, so it fits only where that
  // is already established.
  return "no desktop the helper can serve: it looked for GNOME Shell or KDE Plasma on Wayland "
         "and for an X11 display; " +
         found +
         ", and DISPLAY is not set (the simulated desktop runs only when VELTO_SIM_SCENE names "
         "a scene)";
}

std::optional<std::vector<WindowListEntry>> UnservedWindows::windowList() {
  unserved();
}
std::vector<Screen> UnservedWindows::screens() {
  unserved();
}
std::optional<Screen> UnservedWindows::mainScreen() {
  unserved();
}
// The action is dropped without being run.
void UnservedWindows::actInBackground(Pid, const std::function<void()>&) {
  unserved();
}

void UnservedInput::postToPid(Pid, const Event&) {
  unserved();
}
void UnservedInput::post(EventTapLocation, const Event&) {
  unserved();
}
std::optional<Point> UnservedInput::pointerLocation() {
  unserved();
}

ShareableContent UnservedCapture::shareableContent(bool, bool) {
  unserved();
}
bool UnservedCapture::displayIsMain(std::uint32_t) {
  unserved();
}
Image UnservedCapture::captureImage(const ContentFilter&, const StreamConfiguration&) {
  unserved();
}
bool UnservedCapture::preflightScreenCaptureAccess() {
  unserved();
}
bool UnservedCapture::requestScreenCaptureAccess() {
  unserved();
}
std::string UnservedCapture::screenshotToolPath() {
  unserved();
}

std::vector<RunningApplication> UnservedWorkspace::runningApplications() {
  unserved();
}
std::optional<RunningApplication> UnservedWorkspace::frontmostApplication() {
  unserved();
}
bool UnservedWorkspace::activateApplication(Pid, bool) {
  unserved();
}
std::optional<std::string> UnservedWorkspace::urlForApplication(std::string_view) {
  unserved();
}
// Throws on the caller's own thread, and the completion is never called.
void UnservedWorkspace::openApplication(const std::string&, bool, OpenCompletion) {
  unserved();
}

std::int64_t UnservedPasteboard::pasteboardChangeCount() {
  unserved();
}
std::int64_t UnservedPasteboard::pasteboardClearContents() {
  unserved();
}
bool UnservedPasteboard::pasteboardSetString(std::string_view) {
  unserved();
}
std::optional<std::string> UnservedPasteboard::pasteboardString() {
  unserved();
}

}  // namespace platform
