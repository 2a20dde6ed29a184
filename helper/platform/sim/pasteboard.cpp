// The general pasteboard of the simulated desktop.
#include "helper/platform/pasteboard.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"

namespace platform {

namespace {

class SimulatedPasteboard final : public PasteboardService {
 public:
  std::int64_t pasteboardChangeCount() override {
    return sim::Desktop::with([](sim::Scene& scene) { return scene.pasteboard.changeCount; });
  }

  std::int64_t pasteboardClearContents() override {
    sim::logRecord("pasteboard", {{"op", "clear"}, {"text", nullptr}, {"ok", true}});
    return sim::Desktop::with([](sim::Scene& scene) {
      scene.pasteboard.text.reset();
      scene.pasteboard.other = false;
      return ++scene.pasteboard.changeCount;
    });
  }

  bool pasteboardSetString(std::string_view text) override {
    bool ok = sim::Desktop::with([&](sim::Scene& scene) {
      if (scene.pasteboard.rejectsWrites) return false;
      scene.pasteboard.text = std::string(text);
      return true;
    });
    sim::logRecord("pasteboard", {{"op", "set"}, {"text", text}, {"ok", ok}});
    return ok;
  }

  std::optional<std::string> pasteboardString() override {
    return sim::Desktop::with([](sim::Scene& scene) { return scene.pasteboard.text; });
  }
};

}  // namespace

std::unique_ptr<PasteboardService> makeSimulatedPasteboard() {
  return std::make_unique<SimulatedPasteboard>();
}

}  // namespace platform
