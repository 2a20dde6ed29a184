#include "helper/key_combos.h"

#include <cctype>
#include <string>

#include "helper/protocol/helper_error.h"

namespace helper {

const std::unordered_map<std::string_view, std::uint16_t> keyCodes{
    {"return", 36},
    {"enter", 36},
    {"escape", 53},
    {"esc", 53},
    {"backspace", 51},
    {"delete", 51},
    {"forwarddelete", 117},
    {"tab", 48},
    {"space", 49},
    {"up", 126},
    {"down", 125},
    {"left", 123},
    {"right", 124},
    {"a", 0},
    {"c", 8},
    {"v", 9},
    {"x", 7},
    {"z", 6},
};

std::pair<std::uint16_t, platform::EventFlags> parseCombo(std::string_view combo) {
  std::string lowered(combo);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  platform::EventFlags flags = 0;
  std::string_view keyName;
  std::string_view rest = lowered;
  while (!rest.empty()) {
    const auto plus = rest.find('+');
    const auto piece = rest.substr(0, plus);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    if (piece.empty()) continue;
    if (piece == "cmd" || piece == "command") {
      flags |= platform::kEventFlagMaskCommand;
    } else if (piece == "shift") {
      flags |= platform::kEventFlagMaskShift;
    } else if (piece == "alt" || piece == "option") {
      flags |= platform::kEventFlagMaskAlternate;
    } else if (piece == "ctrl" || piece == "control") {
      flags |= platform::kEventFlagMaskControl;
    } else {
      keyName = piece;
    }
  }
  if (const auto code = keyCodes.find(keyName); code != keyCodes.end()) {
    return {code->second, flags};
  }
  throw HelperError("key_not_mapped",
                    "unsupported key '" + std::string(combo) +
                        "' (supported: return, escape, backspace, delete, tab, space, arrows, "
                        "cmd+a/c/v/x/z)");
}

}  // namespace helper
