// Where the X11 desktop's screenshot tool lives.
#include "helper/platform/x11/x11_backend.h"

namespace platform {

std::string X11Capture::screenshotToolPath() {
  return VELTO_X11_SCREENCAPTURE_PATH;
}

}  // namespace platform
