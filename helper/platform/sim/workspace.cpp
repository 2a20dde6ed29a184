// Running applications, activation and launching in the simulated desktop.
#include "helper/platform/workspace.h"

#include <thread>

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/user_folders.h"

namespace platform {

using sim::Clock;

namespace {

class SimulatedWorkspace final : public WorkspaceService {
 public:
  using WorkspaceService::runningApplications;

  std::vector<RunningApplication> runningApplications() override {
    return sim::Desktop::with([](sim::Scene& scene) {
      std::vector<RunningApplication> out;
      auto now = Clock::now();
      for (const auto& app : scene.apps) {
        if (sim::isRunning(app, now)) out.push_back(app.info);
      }
      return out;
    });
  }

  std::optional<RunningApplication> frontmostApplication() override {
    return sim::Desktop::with([](sim::Scene& scene) -> std::optional<RunningApplication> {
      if (!scene.frontmost) return std::nullopt;
      const sim::App* app = sim::findApp(scene, *scene.frontmost);
      if (!app || !sim::isRunning(*app, Clock::now())) return std::nullopt;
      return app->info;
    });
  }

  bool activateApplication(Pid pid, bool allWindows) override {
    bool ok = sim::Desktop::with([&](sim::Scene& scene) {
      sim::App* app = sim::findApp(scene, pid);
      auto now = Clock::now();
      if (!app || !sim::isRunning(*app, now) || app->activationFails) return false;
      app->activatedAt = now;
      scene.frontmost = pid;
      return true;
    });
    sim::logRecord("activate", {{"pid", pid}, {"allWindows", allWindows}, {"ok", ok}});
    return ok;
  }

  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override {
    return sim::Desktop::with([&](sim::Scene& scene) -> std::optional<std::string> {
      for (const auto& app : scene.apps) {
        if (app.info.bundleIdentifier == bundleIdentifier && app.info.bundlePath) {
          return app.info.bundlePath;
        }
      }
      return std::nullopt;
    });
  }

  void openApplication(const std::string& bundlePath, bool activates,
                       OpenCompletion completion) override {
    sim::logRecord("launch", {{"path", bundlePath}, {"activates", activates}});
    struct Outcome {
      int delayMs = 0;
      std::optional<std::string> error;
      bool answers = true;
    };
    auto outcome = sim::Desktop::with([&](sim::Scene& scene) {
      Outcome o;
      sim::App* app = nullptr;
      for (auto& candidate : scene.apps) {
        if (candidate.info.bundlePath == bundlePath) {
          app = &candidate;
          break;
        }
      }
      if (!app) {
        o.error = "The application “" + lastPathComponent(bundlePath) + "” could not be launched.";
        return o;
      }
      o.delayMs = app->launch.delayMs;
      o.error = app->launch.error;
      o.answers = !app->launch.noAnswer;
      if (o.error) return o;
      auto done = Clock::now() + std::chrono::milliseconds(o.delayMs);
      if (!sim::isRunning(*app, Clock::now())) app->runningSince = done;
      if (activates) {
        app->activatedAt = done;
        scene.frontmost = app->info.pid;
      }
      return o;
    });
    if (!outcome.answers) return;
    // The workspace reports on a thread of its own.
    std::thread([outcome, completion = std::move(completion)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(outcome.delayMs));
      completion(outcome.error);
    }).detach();
  }
};

}  // namespace

std::unique_ptr<WorkspaceService> makeSimulatedWorkspace() {
  return std::make_unique<SimulatedWorkspace>();
}

}  // namespace platform
