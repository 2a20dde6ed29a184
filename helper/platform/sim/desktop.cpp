/*
 * Keeps the process-wide scene behind one mutex and answers what the desktop looks like at a given
 * moment. Callers enter through Desktop::with, which takes the lock, has scene() load on first use
 * and hands the result to a callback. Nothing here runs timers: whether an application runs, or a
 * window is listed or on screen, is worked out on each query by comparing stored time points with
 * the `now` passed in. Related queries must therefore share one `now` if their answers are to
 * agree. The event log stands apart and needs neither the lock nor a scene.
 */
#include "helper/platform/sim/desktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "common/json/json_text.h"
#include "helper/platform/files.h"
#include "helper/platform/service_error.h"
#include "helper/platform/user_folders.h"

namespace sim {

Desktop& Desktop::instance() {
  // Never destroyed: late capture and launch completions may still run at exit.
  static auto* desktop = new Desktop;
  return *desktop;
}

// Only drops the state; the environment variable is read again when scene() is next called.
void Desktop::reload() {
  auto& d = instance();
  std::lock_guard lock(d.mutex_);
  d.scene_.reset();
  d.loadError_.clear();
}

void Desktop::load() {
  const char* path = std::getenv("VELTO_SIM_SCENE");
  try {
    scene_ = (path && *path) ? loadScene(path) : emptyScene();
  } catch (const platform::ServiceError& e) {
    loadError_ = e.what();
  }
}

Scene& Desktop::scene() {
  // A failed load leaves its message behind, so later calls throw the same error without reading
  // the file again until reload() clears it. The caller must hold mutex_.
  if (!scene_ && loadError_.empty()) load();
  if (!scene_) throw platform::ServiceError(loadError_);
  return *scene_;
}

bool isRunning(const App& app, Clock::time_point now) {
  return app.runningSince && *app.runningSince <= now;
}

App* findApp(Scene& scene, platform::Pid pid) {
  for (auto& app : scene.apps) {
    if (app.info.pid == pid) return &app;
  }
  return nullptr;
}

namespace {

const App* ownerOf(const Scene& scene, const Window& window) {
  if (!window.entry.ownerPid) return nullptr;
  for (const auto& app : scene.apps) {
    if (app.info.pid == *window.entry.ownerPid) return &app;
  }
  return nullptr;
}

bool isListed(const Scene& scene, const Window& window, Clock::time_point now) {
  const App* owner = ownerOf(scene, window);
  if (!owner) return true;  // a process the scene does not describe as an application
  if (!isRunning(*owner, now)) return false;
  // With listedAfterMs at 500, an application running since T has this window listed from T + 500
  // ms on.
  return *owner->runningSince + std::chrono::milliseconds(window.listedAfterMs) <= now;
}

bool isOnScreen(const Scene& scene, const Window& window, Clock::time_point now) {
  // Without a delay the scene's own flag decides, and a missing flag counts as off. With a delay
  // that flag is ignored: the window stays off screen until its owner has been activated and the
  // delay has passed.
  if (!window.onScreenAfterActivationMs) return window.entry.onScreen.value_or(false);
  const App* owner = ownerOf(scene, window);
  return owner && owner->activatedAt &&
         *owner->activatedAt + std::chrono::milliseconds(*window.onScreenAfterActivationMs) <= now;
}

}  // namespace

std::vector<const Window*> listedSceneWindows(const Scene& scene, Clock::time_point now) {
  std::vector<const Window*> out;
  for (const auto& window : scene.windows) {
    if (isListed(scene, window, now)) out.push_back(&window);
  }
  return out;
}

std::vector<platform::WindowListEntry> listedWindows(const Scene& scene, Clock::time_point now) {
  std::vector<platform::WindowListEntry> out;
  for (const Window* window : listedSceneWindows(scene, now)) {
    auto entry = window->entry;
    entry.onScreen = isOnScreen(scene, *window, now);
    out.push_back(entry);
  }
  return out;
}

std::optional<std::string> realPath(const Scene& scene, const std::string& path) {
  auto home = platform::userHomeDirectory();
  // The added slash keeps a sibling such as /home/u2 from matching a home of /home/u.
  if (!home.empty() && (path == home || path.starts_with(home + "/"))) return path;
  if (scene.root.empty() || !path.starts_with('/')) return std::nullopt;
  return scene.root + path;
}

void logRecord(std::string_view kind, boost::json::object record) {
  const char* path = std::getenv("VELTO_SIM_EVENT_LOG");
  if (!path || !*path) return;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // Wall-clock milliseconds with the microseconds as a fraction: 1500 µs is written as 1.5.
  record["t"] = static_cast<double>(micros) / 1000.0;
  record["kind"] = kind;
  auto line = jsontext::write(record, jsontext::kHelperStyle);
  if (!line) return;
  *line += '\n';
  // One write per record with O_APPEND keeps lines whole when several processes log.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] auto written = ::write(fd, line->data(), line->size());
  ::close(fd);
}

}  // namespace sim
