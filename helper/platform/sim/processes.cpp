// Where the simulated desktop's own screenshot tool lives.
#include <cstdlib>

#include "helper/platform/sim/simulated_backend.h"

namespace platform {

std::string SimulatedBackend::screenshotToolPath() {
  const char* path = std::getenv("VELTO_SIM_SCREENCAPTURE");
  return (path && *path) ? path : VELTO_SIM_SCREENCAPTURE_PATH;
}

}  // namespace platform
