// The helper's key and wheel events as a Wayland compositor's virtual devices take them: Linux
// key presses and wheel notches. Each backend sends them through its compositor's own protocol.
#pragma once

#ifndef VELTO_PLATFORM_WAYLAND
#error "only the Wayland backends (helper_platform_wayland and its users) include it"
#endif

#include <chrono>
#include <cstdint>
#include <functional>

#include "helper/platform/events.h"

namespace platform::wayland {

// The Linux button code (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE) of `button`.
std::uint32_t linuxButton(MouseButton button);

// How long a press waits after the pointer moved to its point: a press right behind the
// pointer's arrival can reach a toolkit before it has taken the arrival in (Qt then drops the
// drag that follows).
constexpr std::chrono::milliseconds kPointerSettles{30};

// Presses (true) or releases (false) the Linux key `code`.
using KeyPress = std::function<void(std::uint32_t code, bool pressed)>;

// A key event through `press`: its text typed in full on the key's press (the key-up does
// nothing), or its key going down (modifiers first) or up (modifiers after). Text outside ASCII
// or a key without a Linux key throws ServiceError before anything is pressed.
void pressKeysOf(const Event& event, const KeyPress& press);

// Wheel `delta` (positive: up or left) as notches (positive: down or right); pixel deltas count
// one whole notch per 50 pixels, at least one, as on X11; at most 100.
double wheelNotches(double delta, ScrollEventUnit unit);

// A compositor's virtual pointer and keyboard, as a backend reaches them.
struct VirtualDevices {
  std::function<void(Point to)> movePointer;
  std::function<void(std::uint32_t linuxButton, bool down)> button;
  // Notches of the wheel on one axis (positive: down or right), whole or not.
  std::function<void(bool horizontal, double notches)> wheel;
  KeyPress key;
};

// One of the helper's events through `devices`: pointer moves; presses and releases at their
// point, a press once the pointer has settled there; the first two wheel axes in notches; keys
// as `pressKeysOf` presses them.
void sendEvent(const Event& event, const VirtualDevices& devices);

}  // namespace platform::wayland
