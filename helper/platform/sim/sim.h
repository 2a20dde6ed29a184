// The simulated desktop's entry: the backend for backend.cpp, and controls for tests that link
// it directly.
#pragma once

// The backend's entry header: backend.cpp, which chooses the process's backend, includes it.
#if !defined(VELTO_PLATFORM_SIM) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the simulated backend (helper_platform_sim) and backend.cpp include this header"
#endif

#include <memory>

#include "helper/platform/backend.h"

namespace platform {

// Every service answered from the scene that VELTO_SIM_SCENE names (see SCENE.md).
std::unique_ptr<Backend> makeSimulatedBackend();

}  // namespace platform

namespace sim {

// Drops all state and reads the scene named by VELTO_SIM_SCENE again on next use.
void reloadScene();

}  // namespace sim
