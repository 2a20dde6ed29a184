#include "helper/platform/x11/focus_told.h"

#include "helper/platform/x11/client_ping.h"
#include "helper/platform/x11/display.h"

namespace x11 {

void tellFocus(Display* display, Window window, bool in) {
  if (!in) {
    XSync(display, False);
    SharedDisplay::unlockedDuring([window] { awaitPong(window); });
  }
  XEvent event{};
  auto& focus = event.xfocus;
  focus.type = in ? FocusIn : FocusOut;
  focus.display = display;
  focus.window = window;
  focus.mode = NotifyNormal;
  focus.detail = NotifyNonlinear;
  // An empty event mask delivers the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  if (in) {
    XSync(display, False);
    SharedDisplay::unlockedDuring([window] { awaitPong(window); });
  }
}

}  // namespace x11
