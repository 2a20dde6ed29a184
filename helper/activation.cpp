#include "helper/activation.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "helper/apps.h"
#include "helper/platform/platform.h"
#include "helper/protocol/helper_error.h"
#include "helper/windows.h"

namespace helper {
namespace {

constexpr std::chrono::milliseconds kLaunchWait{10'000};
// With the interval below, 30 polls sleep for 6 s in total, plus the time the listings take.
constexpr int kWindowPolls = 30;
constexpr std::chrono::milliseconds kWindowPollInterval{200};

// Unset, empty, negative, overflowing or partly numeric text gives the default: "500ms" stops at
// the m and is rejected. Zero is accepted and means no waiting.
std::chrono::milliseconds launchWait() {
  const char* text = std::getenv("VELTO_CU_LAUNCH_WAIT_MS");
  if (!text || !*text) return kLaunchWait;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long ms = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno != 0 || ms < 0) return kLaunchWait;
  return std::chrono::milliseconds(ms);
}

// What the platform reported about one launch. Shared with the completion, which runs on a
// platform thread and may come after the command has stopped waiting.
struct LaunchReport {
  // Starts at zero, so the waiting side blocks until the completion releases it.
  std::binary_semaphore done{0};
  std::optional<std::string> error;
};

// Opens the application; raises "launch_failed" when the platform reports a failure in time.
void launch(platform::WorkspaceService& workspace, const AppRef& app, bool activates) {
  const auto location = app.path ? app.path : workspace.urlForApplication(app.bundleId);
  if (!location) throw HelperError("app_not_found", "no bundle URL for " + app.bundleId);
  auto report = std::make_shared<LaunchReport>();
  workspace.openApplication(*location, activates, [report](std::optional<std::string> error) {
    report->error = std::move(error);
    report->done.release();
  });
  // The error may be read only after the completion signalled; a late one is never looked at.
  if (report->done.try_acquire_for(launchWait()) && report->error) {
    throw HelperError("launch_failed", *report->error);
  }
}

// The application's windows as soon as it shows any, polling for a while; empty when it shows
// none in time.
std::vector<WindowInfo> firstWindows(platform::Desktop& desktop, const std::string& bundleId) {
  std::vector<WindowInfo> windows;
  for (int attempt = 0; attempt < kWindowPolls; ++attempt) {
    try {
      windows = listWindows(desktop, bundleId);
    } catch (const std::exception&) {
      windows.clear();
    }
    if (!windows.empty()) break;
    std::this_thread::sleep_for(kWindowPollInterval);
  }
  return windows;
}

}  // namespace

boost::json::object openAppCommand(platform::Desktop& desktop, const Args& args) {
  auto query = str(args, "app");
  if (!query) query = str(args, "bundleId");
  if (!query) throw HelperError("bad_args", "app required");
  const auto app = resolveApp(desktop, *query);
  const bool activates = boolean(args, "activates").value_or(false);
  const bool wasRunning = !runningPids(desktop, app.bundleId).empty();

  if (!wasRunning || activates) launch(desktop.workspace(), app, activates);

  boost::json::array windows;
  for (const auto& window : firstWindows(desktop, app.bundleId))
    windows.push_back(windowJSON(window));
  return {{"bundleId", app.bundleId},
          {"displayName", app.displayName},
          {"was_running", wasRunning},
          {"windows", std::move(windows)}};
}

boost::json::object permissionsCommand(platform::Desktop& desktop, const Args& args) {
  const bool prompt = boolean(args, "prompt").value_or(false);
  const bool accessibility = desktop.accessibility().isProcessTrusted(prompt);
  bool screen = desktop.capture().preflightScreenCaptureAccess();
  if (!screen && prompt) screen = desktop.capture().requestScreenCaptureAccess();
  return {{"accessibility", accessibility}, {"screen_recording", screen}};
}

boost::json::object frontmostCommand(platform::Desktop& desktop, const Args&) {
  const auto app = desktop.workspace().frontmostApplication();
  if (!app) return {{"bundleId", ""}, {"displayName", ""}, {"pid", 0}};
  return {{"bundleId", app->bundleIdentifier.value_or("")},
          {"displayName", app->localizedName.value_or("")},
          {"pid", app->pid}};
}

boost::json::object cursorPositionCommand(platform::Desktop& desktop, const Args&) {
  const auto location = desktop.input().pointerLocation().value_or(platform::Point{});
  return {{"x", location.x}, {"y", location.y}};
}

boost::json::object readClipboardCommand(platform::Desktop& desktop, const Args&) {
  const auto text = desktop.pasteboard().pasteboardString();
  return {{"text", text.value_or("")},
          {"changeCount", desktop.pasteboard().pasteboardChangeCount()},
          {"hasText", desktop.pasteboard().pasteboardString().has_value()}};
}

boost::json::object writeClipboardCommand(platform::Desktop& desktop, const Args& args) {
  const auto text = str(args, "text");
  if (!text) throw HelperError("bad_args", "text required");
  desktop.pasteboard().pasteboardClearContents();
  if (!desktop.pasteboard().pasteboardSetString(*text)) {
    throw HelperError("clipboard_write_failed", "NSPasteboard rejected the write");
  }
  const bool readsBack = desktop.pasteboard().pasteboardString() == *text;
  return {{"ok", readsBack}, {"changeCount", desktop.pasteboard().pasteboardChangeCount()}};
}

}  // namespace helper
