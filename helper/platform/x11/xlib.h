// The X11 client headers this backend uses, in one include. Xlib defines `Bool` and `Status`
// as macros, which break later headers that use those words as names (Boost.JSON's templates);
// only the macros go, the types Xlib declares with them stay.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#undef Bool
#undef Status
