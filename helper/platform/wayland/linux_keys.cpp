/*
 * Translates keyboard input into Linux input key codes by table lookup, with nothing kept between
 * calls. Two constant tables carry the knowledge: kKeys pairs virtual key codes with Linux ones
 * and is searched, while kPrintable is indexed directly by character and so depends on the order
 * of its rows. Single keys go through the first, text through the second, and modifier flags
 * through a short chain of tests. Input without a key is reported as an absent result, which
 * callers have to tell apart from an empty list.
 */
#include "helper/platform/wayland/linux_keys.h"

#include <linux/input-event-codes.h>

#include <array>
#include <utility>

namespace platform::wayland {
namespace {

// Virtual key codes (the platform's, US layout) and their Linux key codes.
constexpr std::pair<std::uint16_t, std::uint32_t> kKeys[] = {
    {0x00, KEY_A},         {0x01, KEY_S},          {0x02, KEY_D},          {0x03, KEY_F},
    {0x04, KEY_H},         {0x05, KEY_G},          {0x06, KEY_Z},          {0x07, KEY_X},
    {0x08, KEY_C},         {0x09, KEY_V},          {0x0B, KEY_B},          {0x0C, KEY_Q},
    {0x0D, KEY_W},         {0x0E, KEY_E},          {0x0F, KEY_R},          {0x10, KEY_Y},
    {0x11, KEY_T},         {0x12, KEY_1},          {0x13, KEY_2},          {0x14, KEY_3},
    {0x15, KEY_4},         {0x16, KEY_6},          {0x17, KEY_5},          {0x18, KEY_EQUAL},
    {0x19, KEY_9},         {0x1A, KEY_7},          {0x1B, KEY_MINUS},      {0x1C, KEY_8},
    {0x1D, KEY_0},         {0x1E, KEY_RIGHTBRACE}, {0x1F, KEY_O},          {0x20, KEY_U},
    {0x21, KEY_LEFTBRACE}, {0x22, KEY_I},          {0x23, KEY_P},          {0x24, KEY_ENTER},
    {0x25, KEY_L},         {0x26, KEY_J},          {0x27, KEY_APOSTROPHE}, {0x28, KEY_K},
    {0x29, KEY_SEMICOLON}, {0x2A, KEY_BACKSLASH},  {0x2B, KEY_COMMA},      {0x2C, KEY_SLASH},
    {0x2D, KEY_N},         {0x2E, KEY_M},          {0x2F, KEY_DOT},        {0x30, KEY_TAB},
    {0x31, KEY_SPACE},     {0x32, KEY_GRAVE},      {0x33, KEY_BACKSPACE},  {0x35, KEY_ESC},
    {0x37, KEY_LEFTMETA},  {0x38, KEY_LEFTSHIFT},  {0x39, KEY_CAPSLOCK},   {0x3A, KEY_LEFTALT},
    {0x3B, KEY_LEFTCTRL},  {0x3C, KEY_RIGHTSHIFT}, {0x3D, KEY_RIGHTALT},   {0x3E, KEY_RIGHTCTRL},
    {0x60, KEY_F5},        {0x61, KEY_F6},         {0x62, KEY_F7},         {0x63, KEY_F3},
    {0x64, KEY_F8},        {0x65, KEY_F9},         {0x67, KEY_F11},        {0x6D, KEY_F10},
    {0x6F, KEY_F12},       {0x73, KEY_HOME},       {0x74, KEY_PAGEUP},     {0x75, KEY_DELETE},
    {0x76, KEY_F4},        {0x77, KEY_END},        {0x78, KEY_F2},         {0x79, KEY_PAGEDOWN},
    {0x7A, KEY_F1},        {0x7B, KEY_LEFT},       {0x7C, KEY_RIGHT},      {0x7D, KEY_DOWN},
    {0x7E, KEY_UP},
};

// Printable ASCII from the space on: the key, and whether Shift goes with it (US layout).
constexpr std::array<TypedKey, 95> kPrintable = {{
    {KEY_SPACE, false},     {KEY_1, true},           {KEY_APOSTROPHE, true},
    {KEY_3, true},          {KEY_4, true},           {KEY_5, true},
    {KEY_7, true},          {KEY_APOSTROPHE, false}, {KEY_9, true},
    {KEY_0, true},          {KEY_8, true},           {KEY_EQUAL, true},
    {KEY_COMMA, false},     {KEY_MINUS, false},      {KEY_DOT, false},
    {KEY_SLASH, false},     {KEY_0, false},          {KEY_1, false},
    {KEY_2, false},         {KEY_3, false},          {KEY_4, false},
    {KEY_5, false},         {KEY_6, false},          {KEY_7, false},
    {KEY_8, false},         {KEY_9, false},          {KEY_SEMICOLON, true},
    {KEY_SEMICOLON, false}, {KEY_COMMA, true},       {KEY_EQUAL, false},
    {KEY_DOT, true},        {KEY_SLASH, true},       {KEY_2, true},
    {KEY_A, true},          {KEY_B, true},           {KEY_C, true},
    {KEY_D, true},          {KEY_E, true},           {KEY_F, true},
    {KEY_G, true},          {KEY_H, true},           {KEY_I, true},
    {KEY_J, true},          {KEY_K, true},           {KEY_L, true},
    {KEY_M, true},          {KEY_N, true},           {KEY_O, true},
    {KEY_P, true},          {KEY_Q, true},           {KEY_R, true},
    {KEY_S, true},          {KEY_T, true},           {KEY_U, true},
    {KEY_V, true},          {KEY_W, true},           {KEY_X, true},
    {KEY_Y, true},          {KEY_Z, true},           {KEY_LEFTBRACE, false},
    {KEY_BACKSLASH, false}, {KEY_RIGHTBRACE, false}, {KEY_6, true},
    {KEY_MINUS, true},      {KEY_GRAVE, false},      {KEY_A, false},
    {KEY_B, false},         {KEY_C, false},          {KEY_D, false},
    {KEY_E, false},         {KEY_F, false},          {KEY_G, false},
    {KEY_H, false},         {KEY_I, false},          {KEY_J, false},
    {KEY_K, false},         {KEY_L, false},          {KEY_M, false},
    {KEY_N, false},         {KEY_O, false},          {KEY_P, false},
    {KEY_Q, false},         {KEY_R, false},          {KEY_S, false},
    {KEY_T, false},         {KEY_U, false},          {KEY_V, false},
    {KEY_W, false},         {KEY_X, false},          {KEY_Y, false},
    {KEY_Z, false},         {KEY_LEFTBRACE, true},   {KEY_BACKSLASH, true},
    {KEY_RIGHTBRACE, true}, {KEY_GRAVE, true},
}};

}  // namespace

// Searches kKeys from the front, which is enough for a table this small and leaves its rows free
// to stand in any order. For example, 0x24 gives KEY_ENTER. The input 0x00 is an ordinary key here
// (KEY_A), so zero must not be taken to mean "no key".
std::optional<std::uint32_t> linuxKeyCode(std::uint16_t keyCode) {
  for (const auto& [virtualKey, linux] : kKeys) {
    if (virtualKey == keyCode) return linux;
  }
  // Reached for codes in the gaps of the table, such as 0x0A or 0x34, and for those past its last
  // row, 0x7E.
  return std::nullopt;
}

// Works on UTF-16 units and is all or nothing: one character without a key discards the keys
// collected before it, so a caller never gets part of a text. Empty text gives an empty list, not
// an absent one. Shift is only a flag on each key; no separate press of it is put in the list.
std::optional<std::vector<TypedKey>> keysTyping(const std::u16string& text) {
  std::vector<TypedKey> keys;
  for (char16_t c : text) {
    // Each of the two line-end characters counts on its own, so "\r\n" yields two presses of
    // Enter.
    if (c == u'\n' || c == u'\r') {
      keys.push_back({KEY_ENTER, false});
    } else if (c == u'\t') {
      keys.push_back({KEY_TAB, false});
    } else if (c >= 0x20 && c < 0x7F) {
      // The range test above keeps the index within the 95 rows: the space gives 0 and '~' (0x7E)
      // gives 94. 'A' (0x41) gives 33, the row {KEY_A, true}. A row added or removed in the middle
      // would shift every character after it.
      keys.push_back(kPrintable[c - 0x20]);
    } else {
      // Control characters other than tab and line ends, DEL (0x7F) and everything above it end
      // here, including both halves of a surrogate pair.
      return std::nullopt;
    }
  }
  return keys;
}

// The order of the result is fixed by the tests below, not by the flags: Shift and Command
// together give KEY_LEFTSHIFT, then KEY_LEFTMETA. The left-hand key stands for either side, and
// flag bits other than these four add nothing.
std::vector<std::uint32_t> modifierKeys(EventFlags flags) {
  std::vector<std::uint32_t> keys;
  if (flags & kEventFlagMaskShift) keys.push_back(KEY_LEFTSHIFT);
  if (flags & kEventFlagMaskControl) keys.push_back(KEY_LEFTCTRL);
  if (flags & kEventFlagMaskAlternate) keys.push_back(KEY_LEFTALT);
  if (flags & kEventFlagMaskCommand) keys.push_back(KEY_LEFTMETA);
  return keys;
}

}  // namespace platform::wayland
