// Reading an X selection (CLIPBOARD and the like) as a requestor.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <chrono>
#include <optional>
#include <string>

#include "helper/platform/x11/xlib.h"

namespace x11 {

struct SelectionData {
  Atom type = None;
  int format = 8;
  std::string bytes;  // the items as the owner sent them (32-bit items as longs)
};

// A window of our own to receive selections on (PropertyChangeMask selected).
Window makeRequestor(Display* display);

// Asks the owner of `selection` for `target`, waiting at most `limit` for the whole answer
// (INCR transfers included). Absent when there is no owner, it refuses, or it does not answer.
std::optional<SelectionData> convertSelection(Display* display, Window requestor, Atom selection,
                                              Atom target, std::chrono::milliseconds limit);

}  // namespace x11
