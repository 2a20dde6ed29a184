#include "helper/platform/x11/client_ping.h"

#include <poll.h>

#include <chrono>

#include "helper/platform/x11/display.h"

namespace x11 {
namespace {

// How long a client has to answer a ping before the wait ends all the same.
constexpr auto kPongWait = std::chrono::seconds(1);

bool takesPings(Display* display, Window window) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
  const Atom ping = atom(display, "_NET_WM_PING");
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == ping;
  XFree(protocols);
  return found;
}

bool isPong(Display* display, const XEvent& event, Window window, long token) {
  const auto& message = event.xclient;
  return event.type == ClientMessage && message.message_type == atom(display, "WM_PROTOCOLS") &&
         static_cast<Atom>(message.data.l[0]) == atom(display, "_NET_WM_PING") &&
         message.data.l[1] == token && static_cast<Window>(message.data.l[2]) == window;
}

}  // namespace

// Through a connection of its own, which alone listens on the root for the answer.
bool awaitPong(Window window) {
  const DisplayPtr own(XOpenDisplay(nullptr));
  Display* display = own.get();
  if (!display || !takesPings(display, window)) return false;
  const Window root = DefaultRootWindow(display);
  // Clients send the answer to the root with the mask of the window manager's selection:
  // GTK with SubstructureNotify, Qt with StructureNotify.
  XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
  const long token =
      static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff);
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = window;
  ping.xclient.message_type = atom(display, "WM_PROTOCOLS");
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(atom(display, "_NET_WM_PING"));
  ping.xclient.data.l[1] = token;
  ping.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &ping);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + kPongWait;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (isPong(display, event, window, token)) return true;
    }
    pollfd connection{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    poll(&connection, 1,
         static_cast<int>(
             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
             1);
  }
  return true;
}

}  // namespace x11
