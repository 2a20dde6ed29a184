/*
 * Turns key names and modifier words into key codes and event flags. The key table is built once
 * by expanding rows of names, and the two parsers share one splitter and one modifier list. The
 * list parser lower-cases its text as a whole, while the combination parser does so piece by
 * piece, because it needs the original case to see that "A" asks for shift. Modifier words are
 * tried before key names, so a word in the modifier list cannot serve as a key name.
 */
#include "helper/display_keys.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "helper/protocol/helper_error.h"
#include "helper/unicode.h"

namespace helper {
namespace {

using platform::EventFlags;

// One physical key with its names. The lists refer to arrays that live only as long as the row
// array in the builder, so a row must not be kept beyond that function.
struct KeyRow {
  std::uint16_t code;
  std::initializer_list<const char*> plain;
  std::initializer_list<const char*> shifted;
};

DisplayKeyTable buildDisplayKeyCodes() {
  const KeyRow rows[] = {
      // Letters.
      {0, {"a"}, {}},
      {1, {"s"}, {}},
      {2, {"d"}, {}},
      {3, {"f"}, {}},
      {4, {"h"}, {}},
      {5, {"g"}, {}},
      {6, {"z"}, {}},
      {7, {"x"}, {}},
      {8, {"c"}, {}},
      {9, {"v"}, {}},
      {11, {"b"}, {}},
      {12, {"q"}, {}},
      {13, {"w"}, {}},
      {14, {"e"}, {}},
      {15, {"r"}, {}},
      {16, {"y"}, {}},
      {17, {"t"}, {}},
      {31, {"o"}, {}},
      {32, {"u"}, {}},
      {34, {"i"}, {}},
      {35, {"p"}, {}},
      {37, {"l"}, {}},
      {38, {"j"}, {}},
      {40, {"k"}, {}},
      {45, {"n"}, {}},
      {46, {"m"}, {}},
      // Digits and punctuation, with the symbols their key gives with shift.
      {18, {"1"}, {"!", "exclam"}},
      {19, {"2"}, {"@", "at"}},
      {20, {"3"}, {"#", "numbersign"}},
      {21, {"4"}, {"$", "dollar"}},
      {23, {"5"}, {"%", "percent"}},
      {22, {"6"}, {"^", "asciicircum"}},
      {26, {"7"}, {"&", "ampersand"}},
      {28, {"8"}, {"*", "asterisk"}},
      {25, {"9"}, {"(", "parenleft"}},
      {29, {"0"}, {")", "parenright"}},
      {27, {"-", "minus"}, {"_", "underscore"}},
      {24, {"=", "equal"}, {"+", "plus"}},
      {33, {"[", "bracketleft"}, {"{", "braceleft"}},
      {30, {"]", "bracketright"}, {"}", "braceright"}},
      {42, {"\\", "backslash"}, {"|", "bar"}},
      {41, {";", "semicolon"}, {":", "colon"}},
      {39, {"'", "apostrophe"}, {"\"", "quotedbl"}},
      {43, {",", "comma"}, {"<", "less"}},
      {47, {".", "period"}, {">", "greater"}},
      {44, {"/", "slash"}, {"?", "question"}},
      {50, {"`", "grave"}, {"~", "asciitilde"}},
      // Named keys. "delete" is the forward delete key here.
      {36, {"return", "enter"}, {}},
      {76, {"kp_enter"}, {}},
      {53, {"escape", "esc"}, {}},
      {51, {"backspace"}, {}},
      {117, {"delete", "forwarddelete"}, {}},
      {48, {"tab"}, {}},
      {49, {"space"}, {}},
      {126, {"up"}, {}},
      {125, {"down"}, {}},
      {123, {"left"}, {}},
      {124, {"right"}, {}},
      {115, {"home"}, {}},
      {119, {"end"}, {}},
      {116, {"page_up", "pageup", "prior"}, {}},
      {121, {"page_down", "pagedown", "next"}, {}},
      {114, {"insert", "help"}, {}},
      {57, {"caps_lock", "capslock"}, {}},
      // Function keys.
      {122, {"f1"}, {}},
      {120, {"f2"}, {}},
      {99, {"f3"}, {}},
      {118, {"f4"}, {}},
      {96, {"f5"}, {}},
      {97, {"f6"}, {}},
      {98, {"f7"}, {}},
      {100, {"f8"}, {}},
      {101, {"f9"}, {}},
      {109, {"f10"}, {}},
      {103, {"f11"}, {}},
      {111, {"f12"}, {}},
      {105, {"f13"}, {}},
      {107, {"f14"}, {}},
      {113, {"f15"}, {}},
  };
  DisplayKeyTable table;
  for (const auto& row : rows) {
    // Each name is copied into a `std::string` key. `emplace` keeps an existing entry, so a name
    // listed twice would resolve to its first row.
    for (const char* name : row.plain) table.emplace(name, DisplayKey{row.code, false});
    for (const char* name : row.shifted) table.emplace(name, DisplayKey{row.code, true});
  }
  return table;
}

// The modifiers in the order a modifier-only combination picks its key from.
struct Modifier {
  EventFlags flag;
  std::uint16_t keyCode;  // the modifier key itself
  std::initializer_list<std::string_view> words;
};

const std::array<Modifier, 4> kModifiers{{
    {platform::kEventFlagMaskCommand, 55, {"cmd", "command", "super", "meta", "win"}},
    {platform::kEventFlagMaskShift, 56, {"shift"}},
    {platform::kEventFlagMaskAlternate, 58, {"alt", "option"}},
    {platform::kEventFlagMaskControl, 59, {"ctrl", "control"}},
}};

std::optional<EventFlags> modifierFlag(std::string_view lowercaseWord) {
  for (const auto& modifier : kModifiers) {
    for (auto word : modifier.words) {
      if (word == lowercaseWord) return modifier.flag;
    }
  }
  return std::nullopt;
}

// The pieces between "+" signs, empty ones dropped, each trimmed of spaces and tabs.
std::vector<std::string_view> comboPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('+', start);
    if (end == std::string_view::npos) end = text.size();
    // The length test precedes trimming: "a++b" gives "a" and "b", while the blank piece in "a+
    // +b" stays as an empty word.
    if (end > start) pieces.push_back(trimSpacesAndTabs(text.substr(start, end - start)));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

const DisplayKeyTable displayKeyCodes = buildDisplayKeyCodes();

EventFlags modifierFlags(std::optional<std::string_view> text) {
  EventFlags flags = 0;
  if (!text || text->empty()) return flags;
  // The lower-cased text needs a variable of its own: the pieces are views into it and are read
  // throughout the loop.
  const auto lower = lowercased(*text);
  for (auto piece : comboPieces(lower)) flags |= modifierFlag(piece).value_or(0);
  return flags;
}

DisplayCombo parseDisplayCombo(std::string_view combo) {
  EventFlags flags = 0;
  std::optional<std::string> keyName;
  for (auto piece : comboPieces(combo)) {
    if (auto flag = modifierFlag(lowercased(piece))) {
      flags |= *flag;
    } else {
      // A later key name replaces an earlier one, so "a+b" means the key b. Modifiers may stand
      // before or after the key.
      keyName = std::string(piece);
    }
  }
  // "cmd++" splits into just "cmd", because nothing stands between or after the two signs, so the
  // plus key is recovered from the trailing sign. The table then maps "+" to the shifted "=" key,
  // which adds shift below.
  if (!keyName && combo.ends_with('+')) keyName = "+";

  if (keyName) {
    const auto lower = lowercased(*keyName);
    const auto entry = displayKeyCodes.find(lower);
    if (entry == displayKeyCodes.end()) {
      throw HelperError("key_not_mapped", "unsupported key '" + std::string(combo) + "'");
    }
    // A shifted symbol, or a single upper-case letter ("ctrl+A"), is typed with shift. (A
    // name that maps to a table entry is one character exactly when it is one scalar.)
    if (entry->second.needsShift || (unicodeScalars(*keyName).size() == 1 && lower != *keyName)) {
      flags |= platform::kEventFlagMaskShift;
    }
    return {entry->second.code, flags};
  }

  // Reached when no key was named. "shift+cmd" sets both flags and returns the command key, code
  // 55, because command stands first in the list.
  for (const auto& modifier : kModifiers) {
    if (flags & modifier.flag) return {modifier.keyCode, flags};
  }
  throw HelperError("bad_args", "no key in combo '" + std::string(combo) + "'");
}

}  // namespace helper
