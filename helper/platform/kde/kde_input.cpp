// Input on Plasma's Wayland session: pointer and key events through KWin's fake-input protocol
// at the hardware level; nothing to one process. The pointer's position from KWin's scripts.
#include <algorithm>

#include "helper/platform/kde/fake_input.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/service_error.h"
#include "helper/platform/wayland/compositor_input.h"

namespace platform {
namespace {

// KWin's axis value of one wheel notch.
constexpr double kAxisPerNotch = 15;

}  // namespace

KdeInput::KdeInput() = default;
KdeInput::~KdeInput() = default;

void KdeInput::postToPid(Pid, const Event&) {
  throw ServiceError(
      "input for one application is not supported on KDE Plasma's Wayland session: KWin gives "
      "input only to the focused window; the helper acts through accessibility there");
}

void KdeInput::post(EventTapLocation, const Event& event) {
  std::lock_guard lock(mutex_);
  if (!fakeInput_) fakeInput_ = std::make_unique<kde::FakeInput>();
  auto& input = *fakeInput_;
  switch (event.type) {
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
      input.moveTo(event.location);
      return;
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
    case EventType::otherMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
    case EventType::otherMouseUp: {
      const bool down = event.type == EventType::leftMouseDown ||
                        event.type == EventType::rightMouseDown ||
                        event.type == EventType::otherMouseDown;
      input.moveTo(event.location);
      input.button(wayland::linuxButton(event.button), down);
      return;
    }
    case EventType::scrollWheel:
      for (std::size_t wheel = 0; wheel < std::min<std::size_t>(2, event.wheelDeltas.size());
           ++wheel) {
        if (event.wheelDeltas[wheel] == 0) continue;
        input.axis(wheel == 1, wayland::wheelNotches(event.wheelDeltas[wheel], event.scrollUnit) *
                                   kAxisPerNotch);
      }
      return;
    case EventType::keyDown:
    case EventType::keyUp:
      wayland::pressKeysOf(event,
                           [&](std::uint32_t code, bool pressed) { input.key(code, pressed); });
      return;
  }
}

std::optional<Point> KdeInput::pointerLocation() {
  return kde::readKWinPointer();
}

}  // namespace platform
