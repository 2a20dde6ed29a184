#include "helper/platform/x11/x11_backend.h"

#include "helper/platform/x11/display.h"

namespace platform {

void prepareX11ForOtherClients() {
  x11::prepareXlib();
}

}  // namespace platform
