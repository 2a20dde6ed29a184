// Keys as Wayland compositors take them from a virtual keyboard: Linux input key codes, which
// the compositor reads through its keyboard layout (US in a session without one of its own).
#pragma once

#ifndef VELTO_PLATFORM_WAYLAND
#error "only the Wayland backends (helper_platform_wayland and its users) include it"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/events.h"

namespace platform::wayland {

// The Linux key code of the virtual key `keyCode` (US layout); absent for keys without one.
std::optional<std::uint32_t> linuxKeyCode(std::uint16_t keyCode);

// One key press that types a character: its key code, with or without Shift.
struct TypedKey {
  std::uint32_t code = 0;
  bool shift = false;
};

// The keys that type `text` on a US layout; absent when a character has none (outside ASCII).
std::optional<std::vector<TypedKey>> keysTyping(const std::u16string& text);

// The Linux key codes of the modifier keys that `flags` hold down.
std::vector<std::uint32_t> modifierKeys(EventFlags flags);

}  // namespace platform::wayland
