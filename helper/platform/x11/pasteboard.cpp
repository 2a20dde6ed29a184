// The clipboard of the X11 desktop: the CLIPBOARD selection. Reading asks its owner; writing
// hands the text to a small process of ours (velto-x11-clipboard) that owns the selection and
// serves it until another client takes ownership, since the helper itself may exit at once.

#include <chrono>
#include <cstdlib>

#include "helper/platform/clipboard_count.h"
#include "helper/platform/tool_process.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/selection.h"
#include "helper/platform/x11/x11_backend.h"
#include "helper/platform/x11/xlib.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// How long an owner may take to answer a request for the text, and for its ownership time.
constexpr auto kTextAnswer = 2000ms;
constexpr auto kTimestampAnswer = 500ms;
// How long the clipboard process may take to own the selection.
constexpr auto kOwnerStart = 5000ms;

Atom clipboard(Display* display) {
  return x11::atom(display, "CLIPBOARD");
}

ClipboardCount& count() {
  static ClipboardCount shared(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
  return shared;
}

// The clipboard's owner as the count tells owners apart: its window and the time it took
// ownership (when it tells).
std::string ownerDescription(Display* display) {
  const Window owner = XGetSelectionOwner(display, clipboard(display));
  if (owner == None) return "none";
  std::string description = std::to_string(owner);
  const Window requestor = x11::makeRequestor(display);
  if (auto time = x11::convertSelection(display, requestor, clipboard(display),
                                        x11::atom(display, "TIMESTAMP"), kTimestampAnswer);
      time && time->format == 32 && time->bytes.size() >= sizeof(long)) {
    description +=
        "@" + std::to_string(*reinterpret_cast<const unsigned long*>(time->bytes.data()));
  }
  XDestroyWindow(display, requestor);
  return description;
}

class X11Pasteboard final : public PasteboardService {
 public:
  std::int64_t pasteboardChangeCount() override {
    auto display = x11::openDisplay();
    return count().observe(ownerDescription(display.get()));
  }

  std::int64_t pasteboardClearContents() override {
    auto display = x11::openDisplay();
    XSetSelectionOwner(display.get(), clipboard(display.get()), None, CurrentTime);
    XSync(display.get(), False);
    return count().advance(ownerDescription(display.get()));
  }

  bool pasteboardSetString(std::string_view text) override {
    // The tool leaves a process of its own behind to serve the text and reports "ok" once that
    // one owns the selection.
    const auto run = runTool(VELTO_X11_CLIPBOARD_PATH, {}, text, kOwnerStart);
    return run && run->output == "ok\n";
  }

  std::optional<std::string> pasteboardString() override {
    auto display = x11::openDisplay();
    const Window requestor = x11::makeRequestor(display.get());
    std::optional<std::string> text;
    const Atom selection = clipboard(display.get());
    if (auto utf8 = x11::convertSelection(display.get(), requestor, selection,
                                          x11::atom(display.get(), "UTF8_STRING"), kTextAnswer);
        utf8 && utf8->format == 8) {
      text = utf8->bytes;
    } else if (auto latin1 = x11::convertSelection(display.get(), requestor, selection, XA_STRING,
                                                   kTextAnswer);
               latin1 && latin1->format == 8) {
      text = x11::latin1ToUtf8(latin1->bytes);
    }
    XDestroyWindow(display.get(), requestor);
    return text;
  }
};

}  // namespace

std::unique_ptr<PasteboardService> makeX11Pasteboard() {
  return std::make_unique<X11Pasteboard>();
}

}  // namespace platform
