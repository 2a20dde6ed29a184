// Synthesised input on the X11 desktop: XTest at the hardware level; to one process's window,
// XSendEvent or the devices of a master of the helper's own. Events are plain values until
// posted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "helper/platform/service_error.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/focus_told.h"
#include "helper/platform/x11/keymap.h"
#include "helper/platform/x11/private_master.h"
#include "helper/platform/x11/sent_input.h"
#include "helper/platform/x11/window_tree.h"
#include "helper/platform/x11/x11_backend.h"
#include "helper/platform/x11/xlib.h"

namespace platform {
namespace {

// Pixel deltas become wheel clicks at this many pixels each (at least one click).
constexpr double kPixelsPerClick = 50;
// The most clicks one wheel of one event turns.
constexpr int kMostClicks = 100;
// How long a temporarily mapped key stays mapped after typing, so applications that read the
// keyboard map again when it changes still see the character.
constexpr auto kRemapSettle = std::chrono::milliseconds(100);

bool isKey(EventType type) {
  return type == EventType::keyDown || type == EventType::keyUp;
}

bool isButtonDown(EventType type) {
  return type == EventType::leftMouseDown || type == EventType::rightMouseDown ||
         type == EventType::otherMouseDown;
}

bool isButtonUp(EventType type) {
  return type == EventType::leftMouseUp || type == EventType::rightMouseUp ||
         type == EventType::otherMouseUp;
}

unsigned int xButton(MouseButton button) {
  switch (button) {
    case MouseButton::right:
      return Button3;
    case MouseButton::center:
      return Button2;
    case MouseButton::left:
      break;
  }
  return Button1;
}

// The wheel buttons and their click counts for a scroll event: wheel 1 up (positive) is button
// 4, down 5; wheel 2 left (positive) 6, right 7.
std::vector<std::pair<unsigned int, int>> wheelClicks(const Event& event) {
  std::vector<std::pair<unsigned int, int>> out;
  const unsigned int buttons[2][2] = {{4, 5}, {6, 7}};
  for (std::size_t wheel = 0; wheel < std::min<std::size_t>(2, event.wheelDeltas.size()); ++wheel) {
    const double delta = event.wheelDeltas[wheel];
    if (delta == 0) continue;
    double clicks = std::abs(delta);
    if (event.scrollUnit == ScrollEventUnit::pixel) {
      clicks = std::max(1.0, std::round(clicks / kPixelsPerClick));
    }
    out.emplace_back(buttons[wheel][delta > 0 ? 0 : 1],
                     static_cast<int>(std::min<double>(clicks, kMostClicks)));
  }
  return out;
}

// --- Keys of a keyboard: the server's own (XTest) or the helper's private master ---

// Presses (true) or releases one key.
using PressKey = std::function<void(KeyCode, bool)>;

void pressKeysym(Display* display, const PressKey& press, KeySym keysym, bool down) {
  if (auto key = x11::findKey(display, keysym)) press(key->code, down);
}

void pressModifiers(Display* display, const PressKey& press, EventFlags flags, bool down) {
  for (KeySym keysym : x11::modifierKeysyms(flags)) pressKeysym(display, press, keysym, down);
}

void stroke(Display* display, const PressKey& press, x11::KeyStroke key) {
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  if (key.shift && shift) press(shift, true);
  press(key.code, true);
  press(key.code, false);
  if (key.shift && shift) press(shift, false);
}

// Types `scalars`. Characters the keyboard map lacks are mapped onto spare keycodes for the
// time of typing (the usual way to type arbitrary text through XTest), then unmapped again.
void typeText(Display* display, const PressKey& press, const std::vector<char32_t>& scalars) {
  std::vector<KeyCode> spares = x11::spareKeycodes(display);
  std::map<KeySym, KeyCode> mapped;
  std::vector<x11::KeyStroke> strokes;
  auto flush = [&] {
    for (auto key : strokes) stroke(display, press, key);
    XSync(display, False);
    strokes.clear();
    if (mapped.empty()) return;
    std::this_thread::sleep_for(kRemapSettle);
    for (const auto& [keysym, code] : mapped) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(display, code, 2, none, 1);
      spares.push_back(code);
    }
    mapped.clear();
    XSync(display, False);
  };
  for (char32_t c : scalars) {
    const KeySym keysym = x11::keysymOfCharacter(c);
    if (auto key = x11::findKey(display, keysym)) {
      strokes.push_back(*key);
      continue;
    }
    if (auto known = mapped.find(keysym); known != mapped.end()) {
      strokes.push_back({known->second, false});
      continue;
    }
    if (spares.empty()) flush();
    if (spares.empty()) continue;  // no key to type it with
    const KeyCode code = spares.back();
    spares.pop_back();
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display, code, 2, both, 1);
    XSync(display, False);
    mapped.emplace(keysym, code);
    strokes.push_back({code, false});
  }
  flush();
}

// A key event on a keyboard: its text typed in full on the key's press (the key-up does
// nothing), or its key going down (modifiers first) or up (modifiers after).
void pressKeyEvent(Display* display, const PressKey& press, const Event& event) {
  const bool down = event.type == EventType::keyDown;
  if (!event.unicodeString.empty()) {
    if (!down) return;
    pressModifiers(display, press, event.flags, true);
    typeText(display, press, x11::scalarsOf(event.unicodeString));
    pressModifiers(display, press, event.flags, false);
    return;
  }
  if (down) pressModifiers(display, press, event.flags, true);
  pressKeysym(display, press, x11::keysymOfKeyCode(event.keyCode), down);
  if (!down) pressModifiers(display, press, event.flags, false);
}

// --- Hardware level (XTest) ---

void postHardware(Display* display, const Event& event) {
  const PressKey press = [display](KeyCode code, bool down) {
    XTestFakeKeyEvent(display, code, down, CurrentTime);
  };
  if (isKey(event.type)) {
    pressKeyEvent(display, press, event);
    return;
  }
  XTestFakeMotionEvent(display, -1, static_cast<int>(std::lround(event.location.x)),
                       static_cast<int>(std::lround(event.location.y)), CurrentTime);
  if (event.type == EventType::scrollWheel) {
    for (auto [button, clicks] : wheelClicks(event)) {
      for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
      }
    }
  } else if (isButtonDown(event.type)) {
    pressModifiers(display, press, event.flags, true);
    XTestFakeButtonEvent(display, xButton(event.button), True, CurrentTime);
  } else if (isButtonUp(event.type)) {
    XTestFakeButtonEvent(display, xButton(event.button), False, CurrentTime);
    pressModifiers(display, press, event.flags, false);
  }
}

// --- One process (XSendEvent) ---

// The process's front-most viewable client window, the front-most one holding `point` when
// there is one.
std::optional<Window> windowOfPid(Display* display, Pid pid,
                                  std::optional<Point> point = std::nullopt) {
  std::optional<Window> viewable, fallback;
  for (Window window : x11::clientWindowsFrontToBack(display)) {
    if (x11::windowPid(display, window) != pid) continue;
    auto described = x11::describeWindow(display, window);
    if (described.onScreen) {
      if (!point || (described.bounds && described.bounds->contains(*point))) return window;
      if (!viewable) viewable = window;
    }
    if (!fallback) fallback = window;
  }
  return viewable ? viewable : fallback;
}

// An empty event mask delivers the event to the client that created the window.
void sendTo(Display* display, Window window, XEvent& event) {
  XSendEvent(display, window, False, NoEventMask, &event);
}

void sendKey(Display* display, Window window, KeyCode code, unsigned int state, bool down) {
  XEvent event{};
  auto& key = event.xkey;
  key.type = down ? KeyPress : KeyRelease;
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.subwindow = None;
  key.time = CurrentTime;
  key.state = state;
  key.keycode = code;
  key.same_screen = True;
  sendTo(display, window, event);
}

// The key strokes of `event`: its text's characters, or its one key going down or up.
void sendKeys(Display* display, Window target, const Event& event) {
  const unsigned int state = x11::modifierState(event.flags);
  const bool down = event.type == EventType::keyDown;
  if (!event.unicodeString.empty()) {
    if (!down) return;
    // Characters without a key on the current map cannot be sent: the receiver looks keys up
    // in its own copy of the map.
    for (char32_t c : x11::scalarsOf(event.unicodeString)) {
      auto key = x11::findKey(display, x11::keysymOfCharacter(c));
      if (!key) continue;
      const unsigned int withShift = state | (key->shift ? ShiftMask : 0);
      sendKey(display, target, key->code, withShift, true);
      sendKey(display, target, key->code, withShift, false);
    }
    return;
  }
  if (auto key = x11::findKey(display, x11::keysymOfKeyCode(event.keyCode))) {
    sendKey(display, target, key->code, state, down);
  }
}

// The window with the input focus when the process `pid` owns it.
std::optional<Window> focusOfPid(Display* display, Pid pid) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot || x11::windowPid(display, focus) != pid) {
    return std::nullopt;
  }
  return focus;
}

// Keys through the helper's private master (private_master.h) for a process that takes no sent
// input (sent_input.h), when the server has a master to give and the process's window shows
// somewhere for its pointer to stand: genuine device events, which GTK 4 takes and Chromium
// takes without ending. A key-down presses and releases its key at once, so that no key stays
// held by a master that is removed after the event; its key-up has nothing left to do. False
// when keys must be sent.
bool keyThroughPrivateMaster(Display* display, Pid pid, const Event& event) {
  if (x11::takesSentInput(pid) || !x11::PrivateMaster::available(display)) return false;
  const auto window = windowOfPid(display, pid);
  const auto point = window ? x11::exposedPoint(display, *window) : std::nullopt;
  if (!point) return false;
  if (event.type == EventType::keyUp) return true;
  auto master = x11::PrivateMaster::create(display);
  if (!master) return false;
  master->moveTo(*window, static_cast<int>(point->x), static_cast<int>(point->y));
  const PressKey press = [&master](KeyCode code, bool down) { master->key(code, down); };
  pressKeyEvent(display, press, event);
  if (event.unicodeString.empty()) {
    Event up = event;
    up.type = EventType::keyUp;
    pressKeyEvent(display, press, up);
  }
  XSync(display, False);
  return true;
}

void sendKeyEvent(Display* display, Pid pid, const Event& event) {
  if (keyThroughPrivateMaster(display, pid, event)) return;
  const auto focus = focusOfPid(display, pid);
  const bool focused = focus.has_value();
  const auto target = focused ? focus : windowOfPid(display, pid);
  // The text of a key-up was typed on its key-down.
  const bool typedOnDown = !event.unicodeString.empty() && event.type == EventType::keyUp;
  if (!target || typedOnDown) return;
  // Chromium drops keys for a window it believes has no focus: a window without the input
  // focus is told it has it for the time of the keys only, by events sent to it alone, so the
  // server's focus and the active window stay where they are.
  if (!focused) x11::tellFocus(display, *target, true);
  sendKeys(display, *target, event);
  if (!focused) x11::tellFocus(display, *target, false);
}

// Pointer events for one window at one point. Toolkits track the pointer from crossing events
// and ignore buttons and wheels outside the window they believe it is in (GTK's text views and
// scrolled windows do), so every press and wheel turn is framed by an EnterNotify and a
// MotionNotify before and a LeaveNotify after, as if the pointer had visited the point. A
// window without the input focus is also told it has it for that time (FocusIn, FocusOut), as
// for keys: Qt activates a window that is pressed while it believes another has the focus
// (focus_told.h).
class PointerSender {
 public:
  PointerSender(Display* display, Window window, Point location, unsigned int state, bool focused)
      : display_(display),
        window_(window),
        root_(DefaultRootWindow(display)),
        state_(state),
        focused_(focused) {
    rootX_ = static_cast<int>(std::lround(location.x));
    rootY_ = static_cast<int>(std::lround(location.y));
    Window child = None;
    XTranslateCoordinates(display, root_, window, rootX_, rootY_, &x_, &y_, &child);
  }

  void enter(unsigned int held) {
    if (!focused_) x11::tellFocus(display_, window_, true);
    crossing(EnterNotify, held);
    motion(held);
  }
  void leave(unsigned int held) {
    crossing(LeaveNotify, held);
    if (!focused_) x11::tellFocus(display_, window_, false);
  }

  void motion(unsigned int held) {
    XEvent e{};
    auto& m = e.xmotion;
    m.type = MotionNotify;
    fill(m);
    m.state = state_ | held;
    m.is_hint = NotifyNormal;
    send(e);
  }

  // A release reports the button as held, as the server does.
  void button(unsigned int number, bool down) {
    XEvent e{};
    auto& b = e.xbutton;
    b.type = down ? ButtonPress : ButtonRelease;
    fill(b);
    b.state = state_ | (down ? 0 : Button1Mask << (number - 1));
    b.button = number;
    send(e);
  }

 private:
  template <class PointerEvent>
  void fill(PointerEvent& event) const {
    event.display = display_;
    event.window = window_;
    event.root = root_;
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = x_;
    event.y = y_;
    event.x_root = rootX_;
    event.y_root = rootY_;
    event.same_screen = True;
  }

  void crossing(int type, unsigned int held) {
    XEvent e{};
    auto& c = e.xcrossing;
    c.type = type;
    fill(c);
    c.mode = NotifyNormal;
    c.detail = NotifyNonlinear;
    c.focus = False;
    c.state = state_ | held;
    send(e);
  }

  void send(XEvent& event) { sendTo(display_, window_, event); }

  Display* display_;
  Window window_;
  Window root_;
  unsigned int state_;
  bool focused_;
  int rootX_ = 0, rootY_ = 0, x_ = 0, y_ = 0;
};

// Wheel turns through the helper's private master for a process that takes no sent input, at
// the point when its window shows there. Its buttons are not used for presses: the window
// manager's click-to-focus grab takes a press of any master pointer and activates the window.
// False when the wheel must be sent.
bool wheelThroughPrivateMaster(Display* display, Pid pid, Window target, const Event& event) {
  const int x = static_cast<int>(std::lround(event.location.x));
  const int y = static_cast<int>(std::lround(event.location.y));
  if (x11::takesSentInput(pid) || !x11::PrivateMaster::available(display) ||
      !x11::showsAt(display, target, x, y)) {
    return false;
  }
  auto master = x11::PrivateMaster::create(display);
  if (!master) return false;
  master->moveTo(target, x, y);
  for (auto [number, clicks] : wheelClicks(event)) {
    for (int i = 0; i < clicks; ++i) {
      master->button(number, true);
      master->button(number, false);
    }
  }
  XSync(display, False);
  return true;
}

void sendPointerEvent(Display* display, Pid pid, const Event& event) {
  auto target = windowOfPid(display, pid, event.location);
  if (!target) return;
  if (event.type == EventType::scrollWheel &&
      wheelThroughPrivateMaster(display, pid, *target, event)) {
    return;
  }
  PointerSender sender(display, *target, event.location, x11::modifierState(event.flags),
                       focusOfPid(display, pid).has_value());
  switch (event.type) {
    case EventType::mouseMoved:
      sender.motion(0);
      break;
    case EventType::leftMouseDragged:
      sender.motion(Button1Mask);
      break;
    case EventType::scrollWheel:
      sender.enter(0);
      for (auto [number, clicks] : wheelClicks(event)) {
        for (int i = 0; i < clicks; ++i) {
          sender.button(number, true);
          sender.button(number, false);
        }
      }
      sender.leave(0);
      break;
    default: {
      const unsigned int number = xButton(event.button);
      if (isButtonDown(event.type)) {
        sender.enter(0);
        sender.button(number, true);
      }
      if (isButtonUp(event.type)) {
        sender.button(number, false);
        sender.leave(0);
      }
      break;
    }
  }
}

}  // namespace

void X11Input::postToPid(Pid pid, const Event& event) {
  x11::SharedDisplay::with([&](Display* display) {
    if (isKey(event.type)) {
      sendKeyEvent(display, pid, event);
    } else {
      sendPointerEvent(display, pid, event);
    }
    XSync(display, False);
  });
}

void X11Input::post(EventTapLocation, const Event& event) {
  // Every tap enters at the same place on X11: the server's input, through XTest.
  x11::SharedDisplay::with([&](Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
      throw ServiceError("the X server has no XTEST extension: input cannot be synthesised");
    }
    postHardware(display, event);
    XSync(display, False);
  });
}

void X11Windows::actInBackground(Pid pid, const std::function<void()>& action) {
  // Chromium asks the window manager to activate its window (_NET_ACTIVE_WINDOW from the
  // application) when accessibility first moves its focus into a page while it believes its
  // window inactive; told that the window has the focus, it asks nothing.
  const auto window = x11::SharedDisplay::with([&](Display* display) -> std::optional<Window> {
    if (!x11::isChromiumProcess(pid) || focusOfPid(display, pid)) return std::nullopt;
    auto found = windowOfPid(display, pid);
    if (found) x11::tellFocus(display, *found, true);
    return found;
  });
  // The window is told that the focus left again however the action ends.
  struct FocusBack {
    std::optional<Window> window;
    ~FocusBack() {
      if (!window) return;
      x11::SharedDisplay::with([&](Display* display) { x11::tellFocus(display, *window, false); });
    }
  } back{window};
  action();
}

std::optional<Point> X11Input::pointerLocation() {
  return x11::SharedDisplay::with([](Display* display) -> std::optional<Point> {
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                       &mask)) {
      return std::nullopt;
    }
    return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
  });
}

}  // namespace platform
