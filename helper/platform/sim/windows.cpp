// The window list and the screens of the simulated desktop.
#include "helper/platform/windows.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/simulated_backend.h"

namespace platform {

std::optional<std::vector<WindowListEntry>> SimulatedBackend::windowList() {
  return sim::Desktop::with(
      [](sim::Scene& scene) { return sim::listedWindows(scene, sim::Clock::now()); });
}

std::vector<Screen> SimulatedBackend::screens() {
  return sim::Desktop::with([](sim::Scene& scene) {
    std::vector<Screen> out;
    // Scene order is kept, so the primary display comes first only if the scene lists it first.
    for (const auto& s : scene.screens) out.push_back(s.screen);
    return out;
  });
}

std::optional<Screen> SimulatedBackend::mainScreen() {
  return sim::Desktop::with([](sim::Scene& scene) -> std::optional<Screen> {
    // The mark wins over position: with two screens and only the second marked, the second is
    // returned, although screens() still lists the other one first.
    for (const auto& s : scene.screens) {
      if (s.main) return s.screen;
    }
    if (scene.screens.empty()) return std::nullopt;
    return scene.screens.front().screen;
  });
}

}  // namespace platform
