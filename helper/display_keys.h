// Key names and modifier words of display-level keyboard input: the US-layout key table with
// shifted symbols, and the parsers of modifier lists and key combinations ("cmd+shift+4").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "helper/platform/events.h"

namespace helper {

struct DisplayKey {
  std::uint16_t code = 0;   // virtual key code, US layout
  bool needsShift = false;  // the name is the key's shifted symbol ("!" is shift + "1")
};

using DisplayKeyTable = std::map<std::string, DisplayKey, std::less<>>;

// Lower-case key name → key, 141 entries; built before the first request, never changed.
extern const DisplayKeyTable displayKeyCodes;

// The flags of the modifier words in a "+"-separated list ("Shift + cmd"); other words are
// ignored. No text, or an empty one, gives no flags.
platform::EventFlags modifierFlags(std::optional<std::string_view> text);

struct DisplayCombo {
  std::uint16_t keyCode = 0;
  platform::EventFlags flags = 0;
};

// The key and flags of a combination such as "cmd+shift+4", "ctrl+A", "cmd++" or "shift".
// Throws HelperError "key_not_mapped" for an unknown key name and "bad_args" when the
// combination names neither a key nor a modifier.
DisplayCombo parseDisplayCombo(std::string_view combo);

}  // namespace helper
