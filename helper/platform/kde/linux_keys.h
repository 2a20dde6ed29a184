// Keys as KWin's fake-input protocol takes them: Linux input key codes, which KWin reads through
// its keyboard layout (US in a session without one of its own).
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/events.h"

namespace platform::kde {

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

}  // namespace platform::kde
