// The window list and the screens of the simulated desktop.
#include "helper/platform/windows.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"

namespace platform {

std::optional<std::vector<WindowListEntry>> SimulatedWindows::windowList() {
  return sim::Desktop::with(
      [](sim::Scene& scene) { return sim::listedWindows(scene, sim::Clock::now()); });
}

std::vector<Screen> SimulatedWindows::screens() {
  return sim::Desktop::with([](sim::Scene& scene) {
    std::vector<Screen> out;
    // Scene order is kept, and the scene's own main flag is left behind.
    for (const auto& s : scene.screens) out.push_back(s.screen);
    return out;
  });
}

// The first screen marked main wins. With none marked, the first screen of the scene stands in, so
// only a scene without screens gives nothing: two unmarked screens A and B give A.
std::optional<Screen> SimulatedWindows::mainScreen() {
  return sim::Desktop::with([](sim::Scene& scene) -> std::optional<Screen> {
    for (const auto& s : scene.screens) {
      if (s.main) return s.screen;
    }
    if (scene.screens.empty()) return std::nullopt;
    return scene.screens.front().screen;
  });
}

}  // namespace platform
