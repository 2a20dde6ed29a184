// The general pasteboard of the simulated desktop.
#include "helper/platform/pasteboard.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/simulated_backend.h"

namespace platform {

std::int64_t SimulatedBackend::pasteboardChangeCount() {
  return sim::Desktop::with([](sim::Scene& scene) { return scene.pasteboard.changeCount; });
}

// Clearing succeeds even when the scene rejects writes. It returns the count after the increment,
// so a count of 4 becomes 5 and 5 is returned.
std::int64_t SimulatedBackend::pasteboardClearContents() {
  sim::logRecord("pasteboard", {{"op", "clear"}, {"text", nullptr}, {"ok", true}});
  return sim::Desktop::with([](sim::Scene& scene) {
    scene.pasteboard.text.reset();
    scene.pasteboard.other = false;
    return ++scene.pasteboard.changeCount;
  });
}

// Leaves the change count alone; only clearing raises it. A rejected write keeps the previous text
// and is still logged, with "ok" false.
bool SimulatedBackend::pasteboardSetString(std::string_view text) {
  bool ok = sim::Desktop::with([&](sim::Scene& scene) {
    if (scene.pasteboard.rejectsWrites) return false;
    scene.pasteboard.text = std::string(text);
    return true;
  });
  sim::logRecord("pasteboard", {{"op", "set"}, {"text", text}, {"ok", ok}});
  return ok;
}

// nullopt means that there is no text, which differs from an empty string.
std::optional<std::string> SimulatedBackend::pasteboardString() {
  return sim::Desktop::with([](sim::Scene& scene) { return scene.pasteboard.text; });
}

}  // namespace platform
