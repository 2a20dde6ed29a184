/*
 * Hands callers a new backend object and, separately, resets the desktop state that sits behind
 * every backend.
 */
#include "helper/platform/sim/sim.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/simulated_backend.h"

namespace platform {

std::unique_ptr<Backend> makeSimulatedBackend() {
  return std::make_unique<SimulatedBackend>();
}

}  // namespace platform

namespace sim {

void reloadScene() {
  Desktop::reload();
}

}  // namespace sim
