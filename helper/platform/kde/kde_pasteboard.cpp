// The clipboard of Plasma's Wayland session through KWin's data-control protocol, by a small
// tool of ours (velto-wayland-clipboard, clipboard_tool.cpp): it reads the clipboard, and owns
// it to set it, serving the text from a process of its own since the helper may exit at once.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "helper/platform/clipboard_count.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/tool_process.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// How long a read may take (the owner has 2 s to send its text), and the owner to start.
constexpr auto kToolAnswer = 5000ms;

ClipboardCount& count() {
  static ClipboardCount shared(std::string("wayland-") + (std::getenv("WAYLAND_DISPLAY")
                                                              ? std::getenv("WAYLAND_DISPLAY")
                                                              : ""));
  return shared;
}

std::optional<ToolOutput> runClipboardTool(const char* mode, std::string_view input = {}) {
  return runTool(VELTO_WAYLAND_CLIPBOARD_PATH, {mode}, input, kToolAnswer);
}

// Data-control names no owner: the clipboard is told apart by its text, so copying the same
// text again is not seen as a change unless a helper process made it.
std::string ownerDescription(const std::optional<std::string>& text) {
  if (!text) return "none";
  char hash[32];
  std::snprintf(hash, sizeof hash, "text-%zx", std::hash<std::string>{}(*text));
  return hash;
}

// The clipboard through KWin's data-control protocol, which needs no window and no focus.
class KdePasteboard final : public PasteboardService {
 public:
  std::int64_t pasteboardChangeCount() override {
    return count().observe(ownerDescription(pasteboardString()));
  }

  std::int64_t pasteboardClearContents() override {
    runClipboardTool("clear");
    return count().advance(ownerDescription(pasteboardString()));
  }

  bool pasteboardSetString(std::string_view text) override {
    const auto run = runClipboardTool("write", text);
    return run && run->output == "ok\n";
  }

  std::optional<std::string> pasteboardString() override {
    const auto run = runClipboardTool("read");
    if (!run || run->exitStatus != 0) return std::nullopt;
    return run->output;
  }
};

}  // namespace

std::unique_ptr<PasteboardService> makeKdePasteboard() {
  return std::make_unique<KdePasteboard>();
}

}  // namespace platform
