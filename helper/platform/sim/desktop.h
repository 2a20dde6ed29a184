// The one simulated desktop of the process: the scene named by VELTO_SIM_SCENE, loaded on first
// use, behind one lock (capture and launch completions run on other threads).
#pragma once

#ifndef VELTO_PLATFORM_SIM
#error "only the simulated backend (helper_platform_sim) includes helper/platform/sim"
#endif

#include <boost/json/object.hpp>
#include <mutex>
#include <optional>

#include "helper/platform/sim/scene.h"

namespace sim {

class Desktop {
 public:
  // Runs `f(scene)` under the lock; raises platform::ServiceError when the scene is broken.
  template <class F>
  static auto with(F&& f) {
    auto& d = instance();
    std::lock_guard lock(d.mutex_);
    return f(d.scene());
  }

  // Forgets all state and loads the scene named by the environment again (for tests).
  static void reload();

 private:
  static Desktop& instance();
  Scene& scene();
  void load();

  std::mutex mutex_;
  std::optional<Scene> scene_;
  std::string loadError_;
};

// Whether `app` runs at this moment.
bool isRunning(const App& app, Clock::time_point now);

// The application with `pid`, if the scene has one.
App* findApp(Scene& scene, platform::Pid pid);

// The window list entries as they stand at `now` (windows of applications that are not
// running yet, or not yet listed, are left out; on-screen flags follow activations).
std::vector<platform::WindowListEntry> listedWindows(const Scene& scene, Clock::time_point now);

// The scene windows behind `listedWindows`, in the same order (for capture colours).
std::vector<const Window*> listedSceneWindows(const Scene& scene, Clock::time_point now);

// Maps an absolute path of the simulated file system to the real one: paths below HOME stay,
// others move below the scene's root; nothing when there is no root.
std::optional<std::string> realPath(const Scene& scene, const std::string& path);

// Appends one record to the event log (VELTO_SIM_EVENT_LOG), adding "t" and "kind".
void logRecord(std::string_view kind, boost::json::object record);

}  // namespace sim
