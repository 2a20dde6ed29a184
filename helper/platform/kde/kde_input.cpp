// Input on Plasma's Wayland session: pointer events through KWin's fake-input protocol at the
// hardware level; nothing to one process, and no keys yet. The pointer's position from KWin's
// scripts.
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

#include "helper/platform/kde/fake_input.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/service_error.h"

namespace platform {
namespace {

// Pixel deltas become wheel notches at this many pixels each (at least one), as on X11.
constexpr double kPixelsPerNotch = 50;
constexpr int kMostNotches = 100;
// KWin's axis value of one wheel notch.
constexpr double kAxisPerNotch = 15;

std::uint32_t linuxButton(MouseButton button) {
  switch (button) {
    case MouseButton::right:
      return BTN_RIGHT;
    case MouseButton::center:
      return BTN_MIDDLE;
    case MouseButton::left:
      break;
  }
  return BTN_LEFT;
}

// Wheel `delta` (positive: up or left) as KWin's axis value (positive: down or right).
double axisValue(double delta, ScrollEventUnit unit) {
  double notches = std::abs(delta);
  if (unit == ScrollEventUnit::pixel)
    notches = std::max(1.0, std::round(notches / kPixelsPerNotch));
  notches = std::min<double>(notches, kMostNotches);
  return (delta > 0 ? -1 : 1) * notches * kAxisPerNotch;
}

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
      input.button(linuxButton(event.button), down);
      return;
    }
    case EventType::scrollWheel:
      for (std::size_t wheel = 0; wheel < std::min<std::size_t>(2, event.wheelDeltas.size());
           ++wheel) {
        if (event.wheelDeltas[wheel] == 0) continue;
        input.axis(wheel == 1, axisValue(event.wheelDeltas[wheel], event.scrollUnit));
      }
      return;
    case EventType::keyDown:
    case EventType::keyUp:
      break;
  }
  throw ServiceError(
      "keys are not sent on KDE Plasma's Wayland session yet: the helper types through "
      "accessibility there");
}

std::optional<Point> KdeInput::pointerLocation() {
  return kde::readKWinPointer();
}

}  // namespace platform
