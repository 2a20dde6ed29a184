// Key names and key combinations of the window commands ("key", "type"), as virtual key codes
// of the US keyboard with modifier flags.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "helper/platform/events.h"

namespace helper {

// Virtual key codes of the US keyboard by key name; built before the first request.
extern const std::unordered_map<std::string_view, std::uint16_t> keyCodes;

// "cmd+shift+z" → (key code, flags); throws "key_not_mapped".
std::pair<std::uint16_t, platform::EventFlags> parseCombo(std::string_view combo);

}  // namespace helper
