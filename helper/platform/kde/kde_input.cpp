// Input on Plasma's Wayland session, which the helper does not send yet; the pointer's
// position, which KWin's scripts read.
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/service_error.h"

namespace platform {
namespace {

[[noreturn]] void refuse() {
  throw ServiceError(
      "sending input is not supported on KDE Plasma's Wayland session yet: the helper acts "
      "through accessibility there");
}

}  // namespace

void KdeInput::postToPid(Pid, const Event&) {
  refuse();
}
void KdeInput::post(EventTapLocation, const Event&) {
  refuse();
}
std::optional<Point> KdeInput::pointerLocation() {
  return kde::readKWinPointer();
}

}  // namespace platform
