// The display-level key table as the tests expect it: every name with its key code and
// whether shift is added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace helper_test {

// Builds the list of key names that tests compare a display-level key table with. A compact table
// groups the names by key code, and a loop flattens it into one entry per name, so that several
// spellings can share a code. The list is built anew and returned by value on each call, so a
// caller may sort or change its copy.
struct ExpectedKey {
  std::string name;
  std::uint16_t code;
  bool shifted;
};

// The entries follow the order of the rows, with a row's unshifted names before its shifted ones.
// The function is inline because it is defined in a header that several test sources may include.
inline std::vector<ExpectedKey> expectedDisplayKeys() {
  // One physical key: both name lists share the code, and the list a name stands in decides its
  // shift flag. An empty shifted list adds no entries, so letters appear here in lower case only.
  struct Row {
    std::uint16_t code;
    std::vector<std::string> plain;
    std::vector<std::string> shifted;
  };
  const std::vector<Row> rows = {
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
  std::vector<ExpectedKey> keys;
  for (const auto& row : rows) {
    // The row with code 27 yields four entries: "-" and "minus" without shift, then "_" and
    // "underscore" with it.
    for (const auto& name : row.plain) keys.push_back({name, row.code, false});
    for (const auto& name : row.shifted) keys.push_back({name, row.code, true});
  }
  return keys;
}

}  // namespace helper_test
