// Running applications, activation and launching in the simulated desktop.
#include "helper/platform/workspace.h"

#include <thread>

#include "helper/platform/files.h"
#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"

namespace platform {

using sim::Clock;

std::vector<RunningApplication> SimulatedWorkspace::runningApplications() {
  return sim::Desktop::with([](sim::Scene& scene) {
    std::vector<RunningApplication> out;
    // One reading of the clock serves the whole loop, so all applications are judged at the same
    // instant.
    auto now = Clock::now();
    for (const auto& app : scene.apps) {
      if (sim::isRunning(app, now)) out.push_back(app.info);
    }
    return out;
  });
}

std::vector<RunningApplication> SimulatedWorkspace::runningApplications(
    std::string_view bundleIdentifier) {
  std::vector<RunningApplication> out;
  for (auto& app : runningApplications()) {
    if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
  }
  return out;
}

std::optional<RunningApplication> SimulatedWorkspace::frontmostApplication() {
  return sim::Desktop::with([](sim::Scene& scene) -> std::optional<RunningApplication> {
    // openApplication sets this pid at once, even while the launch delay still runs, so the
    // application is checked against the clock before it is reported.
    if (!scene.frontmost) return std::nullopt;
    const sim::App* app = sim::findApp(scene, *scene.frontmost);
    if (!app || !sim::isRunning(*app, Clock::now())) return std::nullopt;
    return app->info;
  });
}

bool SimulatedWorkspace::activateApplication(Pid pid, bool allWindows) {
  bool ok = sim::Desktop::with([&](sim::Scene& scene) {
    sim::App* app = sim::findApp(scene, pid);
    auto now = Clock::now();
    // A refusal leaves the scene as it was, yet the attempt is still logged below with ok false.
    if (!app || !sim::isRunning(*app, now) || app->activationFails) return false;
    app->activatedAt = now;
    scene.frontmost = pid;
    return true;
  });
  sim::logRecord("activate", {{"pid", pid}, {"allWindows", allWindows}, {"ok", ok}});
  return ok;
}

std::optional<std::string> SimulatedWorkspace::urlForApplication(
    std::string_view bundleIdentifier) {
  return sim::Desktop::with([&](sim::Scene& scene) -> std::optional<std::string> {
    for (const auto& app : scene.apps) {
      // Applications count whether they run or not. One without a bundle path is passed over, so a
      // later one with the same identifier can still answer.
      if (app.info.bundleIdentifier == bundleIdentifier && app.info.bundlePath) {
        return app.info.bundlePath;
      }
    }
    return std::nullopt;
  });
}

void SimulatedWorkspace::openApplication(const std::string& bundlePath, bool activates,
                                         OpenCompletion completion) {
  // Logged before the lookup, so launches that fail are recorded too.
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
      // An unknown path keeps the default delay of 0 and still answers, so the completion gets
      // this error without a wait.
      o.error = "The application “" + files_.displayName(bundlePath) + "” could not be launched.";
      return o;
    }
    o.delayMs = app->launch.delayMs;
    o.error = app->launch.error;
    o.answers = !app->launch.noAnswer;
    // A launch the scene makes fail changes no state, but its error still arrives after the delay.
    if (o.error) return o;
    auto done = Clock::now() + std::chrono::milliseconds(o.delayMs);
    // An application already running keeps its start time. Otherwise a launch at 1000 ms with a
    // delay of 500 ms sets it to 1500 ms, the moment the completion is due.
    if (!sim::isRunning(*app, Clock::now())) app->runningSince = done;
    if (activates) {
      app->activatedAt = done;
      scene.frontmost = app->info.pid;
    }
    return o;
  });
  // The completion is then never called, although the changes to the scene stand.
  if (!outcome.answers) return;
  // The workspace reports on a thread of its own.
  std::thread([outcome, completion = std::move(completion)] {
    // The thread is detached and may outlive this call, so it works on its own copy of the outcome
    // and on the completion moved into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(outcome.delayMs));
    completion(outcome.error);
  }).detach();
}

}  // namespace platform
