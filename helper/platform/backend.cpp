#include "helper/platform/backend.h"

namespace platform {

Backend& backend() {
  static const std::unique_ptr<Backend> chosen = makeSimulatedBackend();
  return *chosen;
}

}  // namespace platform
