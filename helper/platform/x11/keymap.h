// Keys of the X keyboard for the platform's virtual key codes and for Unicode characters.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/events.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {

// The keysym of a virtual key code (US layout); NoSymbol for codes without one.
KeySym keysymOfKeyCode(std::uint16_t keyCode);

// The keysym that types the Unicode scalar `c`.
KeySym keysymOfCharacter(char32_t c);

// The modifier keysyms that `flags` hold down (shift, control, option → Alt, command → Super).
std::vector<KeySym> modifierKeysyms(platform::EventFlags flags);

// The X modifier state bits for `flags`.
unsigned int modifierState(platform::EventFlags flags);

// A key of the current keyboard map that produces a keysym.
struct KeyStroke {
  KeyCode code = 0;
  bool shift = false;  // the keysym is on the shifted level
};
std::optional<KeyStroke> findKey(Display* display, KeySym keysym);

// Keycodes with no keysym at all in the current map: spares to map text characters onto.
std::vector<KeyCode> spareKeycodes(Display* display);

// The Unicode scalars of UTF-16 text (an unpaired surrogate reads as U+FFFD).
std::vector<char32_t> scalarsOf(const std::u16string& text);

}  // namespace x11
