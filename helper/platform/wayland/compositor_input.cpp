/*
 * Translates the helper's input events into calls on a compositor's virtual pointer and keyboard.
 * Mouse events move the pointer before any button changes, scroll deltas become wheel notches, and
 * key events become Linux key presses. Nothing is remembered between events, so a press stays down
 * until the caller sends the matching release.
 */
#include "helper/platform/wayland/compositor_input.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "helper/platform/service_error.h"
#include "helper/platform/wayland/linux_keys.h"

namespace platform::wayland {
namespace {

constexpr double kPixelsPerNotch = 50;
constexpr double kMostNotches = 100;

}  // namespace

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

void pressKeysOf(const Event& event, const KeyPress& press) {
  const bool down = event.type == EventType::keyDown;
  const auto modifiers = modifierKeys(event.flags);
  auto pressModifiers = [&](bool pressed) {
    for (auto key : modifiers) press(key, pressed);
  };
  // Text takes precedence over the key code, which is then not looked at.
  if (!event.unicodeString.empty()) {
    if (!down) return;
    const auto keys = keysTyping(event.unicodeString);
    if (!keys) {
      throw ServiceError(
          "only ASCII text can be typed through the compositor's input; the helper types other "
          "text through accessibility");
    }
    pressModifiers(true);
    for (const auto& key : *keys) {
      // Shift is held only around the characters that need it. Typing "aB" presses and releases a,
      // then presses shift, presses and releases b, and releases shift.
      if (key.shift) press(KEY_LEFTSHIFT, true);
      press(key.code, true);
      press(key.code, false);
      if (key.shift) press(KEY_LEFTSHIFT, false);
    }
    pressModifiers(false);
    return;
  }
  const auto code = linuxKeyCode(event.keyCode);
  if (!code) throw ServiceError("the key " + std::to_string(event.keyCode) + " has no Linux key");
  // The modifiers enclose the key on both sides, so the key-up must carry the same flags as the
  // key-down, or a modifier stays pressed.
  if (down) pressModifiers(true);
  press(*code, down);
  if (!down) pressModifiers(false);
}

double wheelNotches(double delta, ScrollEventUnit unit) {
  double notches = std::abs(delta);
  // A pixel delta of 120 is 2.4 notches and rounds to 2, returned as -2; a delta of 10 is raised
  // to one notch. Other units keep their fractions.
  if (unit == ScrollEventUnit::pixel)
    notches = std::max(1.0, std::round(notches / kPixelsPerNotch));
  notches = std::min(notches, kMostNotches);
  return delta > 0 ? -notches : notches;
}

void sendEvent(const Event& event, const VirtualDevices& devices) {
  switch (event.type) {
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
      devices.movePointer(event.location);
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
      // Releases move the pointer too, so a drag ends at the event's own point.
      devices.movePointer(event.location);
      if (down) std::this_thread::sleep_for(kPointerSettles);
      devices.button(linuxButton(event.button), down);
      return;
    }
    case EventType::scrollWheel:
      for (std::size_t wheel = 0; wheel < std::min<std::size_t>(2, event.wheelDeltas.size());
           ++wheel) {
        // Must come before the conversion, which would turn a pixel delta of 0 into one whole
        // notch.
        if (event.wheelDeltas[wheel] == 0) continue;
        devices.wheel(wheel == 1, wheelNotches(event.wheelDeltas[wheel], event.scrollUnit));
      }
      return;
    case EventType::keyDown:
    case EventType::keyUp:
      pressKeysOf(event, devices.key);
      return;
  }
}

}  // namespace platform::wayland
