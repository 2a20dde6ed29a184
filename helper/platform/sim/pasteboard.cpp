// The general pasteboard of the simulated desktop.
#include "helper/platform/pasteboard.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"

namespace platform {

std::int64_t SimulatedPasteboard::pasteboardChangeCount() {
  return sim::Desktop::with([](sim::Scene& scene) { return scene.pasteboard.changeCount; });
}

std::int64_t SimulatedPasteboard::pasteboardClearContents() {
  sim::logRecord("pasteboard", {{"op", "clear"}, {"text", nullptr}, {"ok", true}});
  return sim::Desktop::with([](sim::Scene& scene) {
    scene.pasteboard.text.reset();
    scene.pasteboard.other = false;
    // Of the operations here, clearing alone advances the count, and the caller receives the new
    // value: 7 becomes 8. pasteboardSetString leaves the count as it is.
    return ++scene.pasteboard.changeCount;
  });
}

bool SimulatedPasteboard::pasteboardSetString(std::string_view text) {
  bool ok = sim::Desktop::with([&](sim::Scene& scene) {
    // A rejected write keeps the previous text and is still logged, with `ok` false.
    if (scene.pasteboard.rejectsWrites) return false;
    scene.pasteboard.text = std::string(text);
    return true;
  });
  // Logged after the lock is released, since the outcome is known only then.
  sim::logRecord("pasteboard", {{"op", "set"}, {"text", text}, {"ok", ok}});
  return ok;
}

std::optional<std::string> SimulatedPasteboard::pasteboardString() {
  return sim::Desktop::with([](sim::Scene& scene) { return scene.pasteboard.text; });
}

}  // namespace platform
