// Where the simulated desktop's own screenshot tool lives.
#include <cstdlib>

#include "helper/platform/sim/sim.h"

namespace platform {

std::string SimulatedCapture::screenshotToolPath() {
  const char* path = std::getenv("VELTO_SIM_SCREENCAPTURE");
  return (path && *path) ? path : VELTO_SIM_SCREENCAPTURE_PATH;
}

}  // namespace platform
