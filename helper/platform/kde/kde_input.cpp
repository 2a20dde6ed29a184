// Input on Plasma's Wayland session: pointer and key events through KWin's fake-input protocol
// at the hardware level; nothing to one process. The pointer's position from KWin's scripts.
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "helper/platform/kde/fake_input.h"
#include "helper/platform/kde/kde_backend.h"
#include "helper/platform/kde/kwin_windows.h"
#include "helper/platform/kde/linux_keys.h"
#include "helper/platform/service_error.h"

namespace platform {
namespace {

// Pixel deltas become wheel notches at this many pixels each (at least one), as on X11.
constexpr double kPixelsPerNotch = 50;
constexpr int kMostNotches = 100;
// KWin's axis value of one wheel notch.
constexpr double kAxisPerNotch = 15;
// How long a press waits after the pointer moved to its point.
constexpr auto kPointerSettles = std::chrono::milliseconds(30);
// How long a window may take to become active once KWin was asked to activate it.
constexpr auto kActivationWait = std::chrono::seconds(1);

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

bool pressing(EventType type) {
  return type == EventType::keyDown || type == EventType::leftMouseDown ||
         type == EventType::rightMouseDown || type == EventType::otherMouseDown;
}

bool releasing(EventType type) {
  return type == EventType::keyUp || type == EventType::leftMouseUp ||
         type == EventType::rightMouseUp || type == EventType::otherMouseUp;
}

// Activates `window` and waits until KWin says it is active; false when it does not become so.
bool activateUntilActive(const kde::KWinWindow& window) {
  if (!kde::activateKWinWindow(window)) return false;
  const auto deadline = std::chrono::steady_clock::now() + kActivationWait;
  for (;;) {
    const auto windows = kde::readKWinDesktop().windows;
    const bool active = std::any_of(windows.begin(), windows.end(), [&](const auto& w) {
      return w.internalId == window.internalId && w.active;
    });
    if (active) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A key event: its text typed in full on the key's press (the key-up does nothing), or its key
// going down (modifiers first) or up (modifiers after). A character or a key without a key code
// fails the call before anything is sent.
void postKey(kde::FakeInput& input, const Event& event) {
  const bool down = event.type == EventType::keyDown;
  const auto modifiers = kde::modifierKeys(event.flags);
  auto pressModifiers = [&](bool pressed) {
    for (auto key : modifiers) input.key(key, pressed);
  };
  if (!event.unicodeString.empty()) {
    if (!down) return;
    const auto keys = kde::keysTyping(event.unicodeString);
    if (!keys) {
      throw ServiceError(
          "only ASCII text can be typed through KWin's input protocol; the helper types other "
          "text through accessibility");
    }
    pressModifiers(true);
    for (const auto& key : *keys) {
      if (key.shift) input.key(KEY_LEFTSHIFT, true);
      input.key(key.code, true);
      input.key(key.code, false);
      if (key.shift) input.key(KEY_LEFTSHIFT, false);
    }
    pressModifiers(false);
    return;
  }
  const auto code = kde::linuxKeyCode(event.keyCode);
  if (!code) throw ServiceError("the key " + std::to_string(event.keyCode) + " has no Linux key");
  if (down) pressModifiers(true);
  input.key(*code, down);
  if (!down) pressModifiers(false);
}

}  // namespace

KdeInput::KdeInput() = default;
KdeInput::~KdeInput() = default;

// KWin gives input only to the focused window: the target has the focus from the first press
// of the events sent to it to their last release, then the window that had it gets it back.
void KdeInput::postToPid(Pid pid, const Event& event) {
  std::lock_guard lock(mutex_);
  if (!lender_) lender_ = borrowFocus(pid);
  try {
    send(event);
  } catch (...) {
    held_ = 0;
    giveFocusBack();
    throw;
  }
  if (pressing(event.type)) {
    ++held_;
  } else if (releasing(event.type) && held_ > 0) {
    --held_;
  }
  if (held_ == 0) giveFocusBack();
}

void KdeInput::post(EventTapLocation, const Event& event) {
  std::lock_guard lock(mutex_);
  send(event);
}

std::optional<std::string> KdeInput::borrowFocus(Pid pid) {
  const auto windows = kde::readKWinDesktop().windows;
  auto target =
      std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.pid == pid; });
  if (target == windows.end()) {
    throw ServiceError("the application " + std::to_string(pid) + " has no window in KWin");
  }
  auto active =
      std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.active; });
  if (target->active) return std::nullopt;
  if (!activateUntilActive(*target)) {
    throw ServiceError(
        "KWin gives input only to the focused window, and it did not focus the target window");
  }
  if (active == windows.end()) return std::nullopt;
  return active->internalId;
}

void KdeInput::giveFocusBack() {
  if (lender_ && *lender_) {
    kde::KWinWindow previous;
    previous.internalId = **lender_;
    activateUntilActive(previous);
  }
  lender_.reset();
}

void KdeInput::send(const Event& event) {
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
      // A press right behind the pointer's arrival can reach a toolkit before it has taken the
      // arrival in (Qt then drops the drag that follows).
      if (down) std::this_thread::sleep_for(kPointerSettles);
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
      postKey(input, event);
      return;
  }
}

std::optional<Point> KdeInput::pointerLocation() {
  return kde::readKWinPointer();
}

}  // namespace platform
