// Controls of the simulated desktop for tests that link it directly.
#pragma once

namespace sim {

// Drops all state and reads the scene named by VELTO_SIM_SCENE again on next use.
void reloadScene();

}  // namespace sim
