// The window list and the screens of the simulated desktop.
#include "helper/platform/windows.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"

namespace platform {

namespace {

class SimulatedWindows final : public WindowService {
 public:
  // Simulated applications never activate themselves.
  void actInBackground(Pid, const std::function<void()>& action) override { action(); }

  std::optional<std::vector<WindowListEntry>> windowList() override {
    return sim::Desktop::with(
        [](sim::Scene& scene) { return sim::listedWindows(scene, sim::Clock::now()); });
  }

  std::vector<Screen> screens() override {
    return sim::Desktop::with([](sim::Scene& scene) {
      std::vector<Screen> out;
      for (const auto& s : scene.screens) out.push_back(s.screen);
      return out;
    });
  }

  std::optional<Screen> mainScreen() override {
    return sim::Desktop::with([](sim::Scene& scene) -> std::optional<Screen> {
      for (const auto& s : scene.screens) {
        if (s.main) return s.screen;
      }
      if (scene.screens.empty()) return std::nullopt;
      return scene.screens.front().screen;
    });
  }
};

}  // namespace

std::unique_ptr<WindowService> makeSimulatedWindows() {
  return std::make_unique<SimulatedWindows>();
}

}  // namespace platform
