#include "helper/activation.h"

#include "helper/platform/platform.h"
#include "helper/protocol/helper_error.h"

namespace helper {

boost::json::object permissionsCommand(const Args& args) {
  const bool prompt = boolean(args, "prompt").value_or(false);
  const bool accessibility = platform::isProcessTrusted(prompt);
  bool screen = platform::preflightScreenCaptureAccess();
  if (!screen && prompt) screen = platform::requestScreenCaptureAccess();
  return {{"accessibility", accessibility}, {"screen_recording", screen}};
}

boost::json::object frontmostCommand(const Args&) {
  const auto app = platform::frontmostApplication();
  if (!app) return {{"bundleId", ""}, {"displayName", ""}, {"pid", 0}};
  return {{"bundleId", app->bundleIdentifier.value_or("")},
          {"displayName", app->localizedName.value_or("")},
          {"pid", app->pid}};
}

boost::json::object cursorPositionCommand(const Args&) {
  const auto location = platform::pointerLocation().value_or(platform::Point{});
  return {{"x", location.x}, {"y", location.y}};
}

boost::json::object readClipboardCommand(const Args&) {
  const auto text = platform::pasteboardString();
  return {{"text", text.value_or("")},
          {"changeCount", platform::pasteboardChangeCount()},
          {"hasText", platform::pasteboardString().has_value()}};
}

boost::json::object writeClipboardCommand(const Args& args) {
  const auto text = str(args, "text");
  if (!text) throw HelperError("bad_args", "text required");
  platform::pasteboardClearContents();
  if (!platform::pasteboardSetString(*text)) {
    throw HelperError("clipboard_write_failed", "NSPasteboard rejected the write");
  }
  const bool readsBack = platform::pasteboardString() == *text;
  return {{"ok", readsBack}, {"changeCount", platform::pasteboardChangeCount()}};
}

}  // namespace helper
