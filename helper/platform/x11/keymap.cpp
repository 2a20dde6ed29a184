/*
 * Turns virtual key codes, characters and modifier flags into keysyms or state bits by fixed
 * rules, and relates keysyms to the keycodes of the display's current map. Only findKey and
 * spareKeycodes ask the display; the rest depends on its arguments alone. Text can go from
 * scalarsOf through keysymOfCharacter to findKey, and a keysym for which findKey has no key can be
 * mapped onto one of the spareKeycodes.
 */
#include "helper/platform/x11/keymap.h"

#include <unordered_map>

#include "helper/platform/x11/xlib.h"

namespace x11 {

KeySym keysymOfKeyCode(std::uint16_t keyCode) {
  // Built once, on the first call. Letters stand as their unshifted keysyms, since shift travels
  // separately in the event flags.
  static const std::unordered_map<std::uint16_t, KeySym> table{
      {0, XK_a},          {1, XK_s},          {2, XK_d},
      {3, XK_f},          {4, XK_h},          {5, XK_g},
      {6, XK_z},          {7, XK_x},          {8, XK_c},
      {9, XK_v},          {11, XK_b},         {12, XK_q},
      {13, XK_w},         {14, XK_e},         {15, XK_r},
      {16, XK_y},         {17, XK_t},         {18, XK_1},
      {19, XK_2},         {20, XK_3},         {21, XK_4},
      {22, XK_6},         {23, XK_5},         {24, XK_equal},
      {25, XK_9},         {26, XK_7},         {27, XK_minus},
      {28, XK_8},         {29, XK_0},         {30, XK_bracketright},
      {31, XK_o},         {32, XK_u},         {33, XK_bracketleft},
      {34, XK_i},         {35, XK_p},         {36, XK_Return},
      {37, XK_l},         {38, XK_j},         {39, XK_apostrophe},
      {40, XK_k},         {41, XK_semicolon}, {42, XK_backslash},
      {43, XK_comma},     {44, XK_slash},     {45, XK_n},
      {46, XK_m},         {47, XK_period},    {48, XK_Tab},
      {49, XK_space},     {50, XK_grave},     {51, XK_BackSpace},
      {53, XK_Escape},    {55, XK_Super_L},   {56, XK_Shift_L},
      {57, XK_Caps_Lock}, {58, XK_Alt_L},     {59, XK_Control_L},
      {76, XK_KP_Enter},  {96, XK_F5},        {97, XK_F6},
      {98, XK_F7},        {99, XK_F3},        {100, XK_F8},
      {101, XK_F9},       {103, XK_F11},      {105, XK_F13},
      {107, XK_F14},      {109, XK_F10},      {111, XK_F12},
      {113, XK_F15},      {114, XK_Insert},   {115, XK_Home},
      {116, XK_Prior},    {117, XK_Delete},   {118, XK_F4},
      {119, XK_End},      {120, XK_F2},       {121, XK_Next},
      {122, XK_F1},       {123, XK_Left},     {124, XK_Right},
      {125, XK_Down},     {126, XK_Up},
  };
  auto found = table.find(keyCode);
  return found == table.end() ? NoSymbol : found->second;
}

KeySym keysymOfCharacter(char32_t c) {
  switch (c) {
    // Each of the two gives a Return, so "\r\n" passed character by character types two.
    case U'\n':
    case U'\r':
      return XK_Return;
    case U'\t':
      return XK_Tab;
    case U'\b':
      return XK_BackSpace;
    default:
      break;
  }
  // Latin-1 characters are their own keysyms; every other one has the Unicode keysym.
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<KeySym>(c);
  // The euro sign U+20AC becomes 0x010020AC. Control characters not handled above also end up
  // here.
  return 0x01000000 | static_cast<KeySym>(c);
}

std::vector<KeySym> modifierKeysyms(platform::EventFlags flags) {
  std::vector<KeySym> out;
  if (flags & platform::kEventFlagMaskShift) out.push_back(XK_Shift_L);
  if (flags & platform::kEventFlagMaskControl) out.push_back(XK_Control_L);
  if (flags & platform::kEventFlagMaskAlternate) out.push_back(XK_Alt_L);
  if (flags & platform::kEventFlagMaskCommand) out.push_back(XK_Super_L);
  return out;
}

unsigned int modifierState(platform::EventFlags flags) {
  unsigned int state = 0;
  // Alt and Super are taken to sit on Mod1 and Mod4, the usual assignment, without asking the
  // server for its modifier map.
  if (flags & platform::kEventFlagMaskShift) state |= ShiftMask;
  if (flags & platform::kEventFlagMaskControl) state |= ControlMask;
  if (flags & platform::kEventFlagMaskAlternate) state |= Mod1Mask;
  if (flags & platform::kEventFlagMaskCommand) state |= Mod4Mask;
  return state;
}

std::optional<KeyStroke> findKey(Display* display, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  // Xlib returns keycode 0 for a keysym that no key in the map carries.
  if (code == 0) return std::nullopt;
  const KeySym plain = XkbKeycodeToKeysym(display, code, 0, 0);
  const KeySym shifted = XkbKeycodeToKeysym(display, code, 0, 1);
  // On a key with a and A, XK_A needs shift and XK_a does not. A keysym on both levels is typed
  // without shift.
  return KeyStroke{code, plain != keysym && shifted == keysym};
}

std::vector<KeyCode> spareKeycodes(Display* display) {
  int lowest = 0, highest = 0;
  XDisplayKeycodes(display, &lowest, &highest);
  int perCode = 0;
  KeySym* map =
      XGetKeyboardMapping(display, static_cast<KeyCode>(lowest), highest - lowest + 1, &perCode);
  std::vector<KeyCode> out;
  if (!map) return out;
  for (int code = lowest; code <= highest; ++code) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i) {
      // The map holds perCode keysyms for each keycode in turn: with lowest 8 and perCode 7,
      // keycode 10 starts at index 14. One symbol at any level rules the keycode out.
      if (map[(code - lowest) * perCode + i] != NoSymbol) empty = false;
    }
    if (empty) out.push_back(static_cast<KeyCode>(code));
  }
  XFree(map);
  return out;
}

std::vector<char32_t> scalarsOf(const std::u16string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // The bounds check comes before the look at the next unit, so a high surrogate ending the text
    // counts as unpaired.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step then skips the low
      // half.
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only this unit is replaced; the one after it is decoded on its own.
      out.push_back(0xFFFD);
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

}  // namespace x11
