/*
 * Passes a scene reload straight to the shared desktop state.
 */
#include "helper/platform/sim/sim.h"

#include "helper/platform/sim/desktop.h"

namespace sim {

void reloadScene() {
  Desktop::reload();
}

}  // namespace sim
