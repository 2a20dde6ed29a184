// A master pointer and keyboard of the helper's own (XInput 2 multi-pointer), for input that
// must reach a window in the background as genuine device events: toolkits that read only
// XInput 2 (GTK 4) never see events sent with XSendEvent. The pair has its own pointer
// position and keyboard focus, so the user's pointer, the server's core focus and the active
// window stay as they are.
#pragma once
#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <memory>

#include "helper/platform/x11/xlib.h"

namespace x11 {

class PrivateMaster {
 public:
  // Whether the server offers XInput 2 multi-pointer.
  static bool available(Display* display);
  // Adds the pair (named after the process) with its XTest slaves; absent when the server has
  // no XInput 2 or refuses a new master.
  static std::unique_ptr<PrivateMaster> create(Display* display);
  // Removes the pair once the window's client has handled its events; its slaves go with it.
  ~PrivateMaster();
  PrivateMaster(const PrivateMaster&) = delete;
  PrivateMaster& operator=(const PrivateMaster&) = delete;

  // Puts the pair's pointer at (x, y) of the root, over `window` (one window for the pair's
  // life), with an invisible cursor there unless the toolkit sets one for the device itself
  // (GTK 4 does on entering). Its keyboard follows the pointer (focus PointerRoot): keys go to
  // the window under it, and the window manager, which makes a window active only when the
  // focus moves to it (focus that follows a pointer, NotifyPointer, is not that), leaves the
  // active window alone.
  void moveTo(Window window, int x, int y);
  void key(KeyCode code, bool down);
  void button(unsigned int number, bool down);

 private:
  struct Devices {
    int pointer = 0;
    int keyboard = 0;
    XDevice* xtestPointer = nullptr;
    XDevice* xtestKeyboard = nullptr;
  };
  PrivateMaster(Display* display, Devices devices);

  Display* display_;
  Devices devices_;
  Window firstWindow_ = None;  // the client window under the pointer when the pair was added
  Window window_ = None;
  Cursor blank_ = None;
};

}  // namespace x11
