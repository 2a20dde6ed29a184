// The screen-capture service of the simulated desktop: content from the scene, pictures from
// render.h, outcomes (failure, time-out, refusal) as the scene says.
#include "helper/platform/screen_capture.h"

#include <algorithm>
#include <thread>

#include "helper/platform/service_error.h"
#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/render.h"
#include "helper/platform/sim/sim.h"

namespace platform {
namespace {

using sim::Clock;

// A listed window together with what the window list says of it now.
struct Listed {
  // Points into the scene's window vector, so it must not outlive the Desktop::with callback that
  // produced it.
  const sim::Window* window;
  WindowListEntry entry;
};

// Both lists are built from the same scene and the same `now`, so index i names the same window in
// each. Windows that are not capturable, or lack a number or bounds, are dropped here, which is
// why the callers dereference `entry.number` and `entry.bounds` without checking.
std::vector<Listed> listed(const sim::Scene& scene, Clock::time_point now) {
  auto windows = sim::listedSceneWindows(scene, now);
  auto entries = sim::listedWindows(scene, now);
  std::vector<Listed> out;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto& e = entries[i];
    if (windows[i]->capturable && e.number && e.bounds) out.push_back({windows[i], e});
  }
  return out;
}

Rect globalFrame(const sim::Scene& scene, const Screen& screen) {
  double primaryHeight = scene.screens.empty() ? 0 : scene.screens.front().screen.frame.height;
  const auto& f = screen.frame;
  // Flips y from a bottom-left origin to a top-left one, measured from the first screen's height.
  // With a first screen 900 high, a screen at y 900 and 1080 high gets 900 - (900 + 1080) = -1080,
  // directly above the first.
  return {f.x, primaryHeight - (f.y + f.height), f.width, f.height};
}

void requirePermission(const sim::Scene& scene) {
  // A refusal is tested before the permission flag, so its own message wins when both apply.
  if (scene.capture.outcome == sim::Capture::Outcome::refuse) {
    throw ServiceError(scene.capture.error);
  }
  if (!scene.screenRecording) {
    throw ServiceError("The user declined TCCs for application, window, display capture");
  }
}

bool contains(const std::vector<CaptureWindow>& windows, std::int64_t number) {
  return std::any_of(windows.begin(), windows.end(),
                     [&](const CaptureWindow& w) { return w.windowID == number; });
}

// Draws either one window by itself or a display with some windows left out, depending on which
// filter the variant holds. The window list is computed afresh, so the picture shows the scene at
// the moment of drawing. Must run under the Desktop lock.
Image renderFilter(const sim::Scene& scene, const ContentFilter& filter,
                   const StreamConfiguration& configuration) {
  auto now = Clock::now();
  auto windows = listed(scene, now);
  if (const auto* single = std::get_if<DesktopIndependentWindowFilter>(&filter)) {
    for (const auto& w : windows) {
      // The on-screen flag is not consulted here, so a listed window can be captured by itself
      // even while it is off screen.
      if (*w.entry.number != single->window.windowID) continue;
      return sim::renderWindow(w.window->color, *w.entry.bounds, configuration.width,
                               configuration.height);
    }
    // Reached when the window has left the list, or is not capturable, by the time of drawing.
    throw ServiceError("The window " + std::to_string(single->window.windowID) +
                       " is no longer available");
  }
  CaptureDisplay display;
  // Filled in the scene's window order, which renderDisplay takes as front to back: the first
  // window in the scene ends up on top.
  std::vector<sim::DrawnWindow> drawn;
  auto draw = [&](const Listed& w) {
    if (w.entry.onScreen.value_or(false)) drawn.push_back({*w.entry.bounds, w.window->color});
  };
  if (const auto* f = std::get_if<DisplayExcludingWindowsFilter>(&filter)) {
    display = f->display;
    for (const auto& w : windows) {
      if (!contains(f->excludedWindows, *w.entry.number)) draw(w);
    }
  } else {
    const auto& g = std::get<DisplayExcludingApplicationsFilter>(filter);
    display = g.display;
    for (const auto& w : windows) {
      bool excluded =
          std::any_of(g.excludedApplications.begin(), g.excludedApplications.end(),
                      [&](const CaptureApplication& a) { return w.entry.ownerPid == a.processID; });
      // A window is left out when its application is excluded, unless it is named as an exception.
      // One without an owner matches no application and is drawn.
      if (!excluded || contains(g.exceptingWindows, *w.entry.number)) draw(w);
    }
  }
  return sim::renderDisplay(display.frame, drawn, configuration.width, configuration.height);
}

}  // namespace

ShareableContent SimulatedCapture::shareableContent(bool excludeDesktopWindows,
                                                    bool onScreenWindowsOnly) {
  // The scene has no desktop elements, so `excludeDesktopWindows` changes nothing.
  (void)excludeDesktopWindows;
  return sim::Desktop::with([&](sim::Scene& scene) {
    requirePermission(scene);
    ShareableContent content;
    auto now = Clock::now();
    for (const auto& w : listed(scene, now)) {
      // A window with no on-screen flag counts as off screen.
      if (onScreenWindowsOnly && !w.entry.onScreen.value_or(false)) continue;
      content.windows.push_back({static_cast<std::uint32_t>(*w.entry.number), *w.entry.bounds});
    }
    for (const auto& s : scene.screens) {
      content.displays.push_back({s.id, globalFrame(scene, s.screen)});
    }
    for (const auto& app : scene.apps) {
      if (!sim::isRunning(app, now)) continue;
      content.applications.push_back({app.info.bundleIdentifier.value_or(""), app.info.pid});
    }
    return content;
  });
}

bool SimulatedCapture::displayIsMain(std::uint32_t displayID) {
  return sim::Desktop::with([&](sim::Scene& scene) {
    const sim::SceneScreen* main = nullptr;
    for (const auto& s : scene.screens) {
      if (s.main) {
        main = &s;
        break;
      }
    }
    // The first screen marked main wins; if none is marked, the first screen stands in. With no
    // screens at all, no display is main.
    if (!main && !scene.screens.empty()) main = &scene.screens.front();
    return main && main->id == displayID;
  });
}

Image SimulatedCapture::captureImage(const ContentFilter& filter,
                                     const StreamConfiguration& configuration) {
  // Copies the capture settings out so that the delay below runs without the lock, leaving other
  // threads free to use the desktop. A refusal or missing permission throws here, before any
  // delay.
  auto capture = sim::Desktop::with([](sim::Scene& scene) {
    requirePermission(scene);
    return scene.capture;
  });
  // The delay also precedes the error and time-out outcomes, so a failure can be made to arrive
  // late.
  if (capture.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(capture.delayMs));
  if (capture.outcome == sim::Capture::Outcome::error) throw ServiceError(capture.error);
  if (capture.outcome == sim::Capture::Outcome::timeout) {
    throw ServiceError("The capture did not finish in time");
  }
  // Takes the lock a second time, so changes made during the delay show in the picture. Permission
  // is not checked again.
  return sim::Desktop::with(
      [&](sim::Scene& scene) { return renderFilter(scene, filter, configuration); });
}

bool SimulatedCapture::preflightScreenCaptureAccess() {
  return sim::Desktop::with([](sim::Scene& scene) { return scene.screenRecording; });
}

bool SimulatedCapture::requestScreenCaptureAccess() {
  sim::logRecord("prompt", {{"service", "screenRecording"}});
  return sim::Desktop::with([](sim::Scene& scene) {
    // A grant stays in the scene, so later preflight checks and captures succeed until it is
    // reloaded. Without one the current permission is kept, not revoked.
    if (scene.screenRecordingOnRequest) scene.screenRecording = true;
    return scene.screenRecording;
  });
}

}  // namespace platform
