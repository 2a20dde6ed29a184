#include "helper/platform/x11/private_master.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "helper/platform/x11/client_ping.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/window_tree.h"

namespace x11 {
namespace {

// How long a client that takes no pings is given to handle the pair's events.
constexpr auto kSettle = std::chrono::milliseconds(250);

// Waits on a connection of its own, or sleeps: the shared connection is free meanwhile.
void awaitClient(Window window) {
  SharedDisplay::unlockedDuring([window] {
    if (!awaitPong(window)) std::this_thread::sleep_for(kSettle);
  });
}

// The server names a master pair "<name> pointer" and "<name> keyboard" and its XTest slaves
// "<name> XTEST pointer" and "<name> XTEST keyboard".
std::optional<int> deviceNamed(Display* display, const std::string& name) {
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  std::optional<int> found;
  for (int i = 0; i < count && !found; ++i) {
    if (name == devices[i].name) found = devices[i].deviceid;
  }
  if (devices) XIFreeDeviceInfo(devices);
  return found;
}

void removeMaster(Display* display, int pointer) {
  XIRemoveMasterInfo remove{};
  remove.type = XIRemoveMaster;
  remove.deviceid = pointer;
  remove.return_mode = XIFloating;
  XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
  XSync(display, False);
}

// A cursor without a visible pixel.
Cursor blankCursor(Display* display, Window window) {
  const char bits[1] = {0};
  const Pixmap pixmap = XCreateBitmapFromData(display, window, bits, 1, 1);
  if (pixmap == None) return None;
  XColor black{};
  const Cursor cursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
  XFreePixmap(display, pixmap);
  return cursor;
}

// The client window under the master pointer `pointer` (a new one stands at the screen's
// centre).
Window clientUnderPointer(Display* display, int pointer) {
  Window root = None, child = None;
  double rootX = 0, rootY = 0, x = 0, y = 0;
  XIButtonState buttons{};
  XIModifierState modifiers{};
  XIGroupState group{};
  if (!XIQueryPointer(display, pointer, DefaultRootWindow(display), &root, &child, &rootX, &rootY,
                      &x, &y, &buttons, &modifiers, &group)) {
    return None;
  }
  if (buttons.mask) XFree(buttons.mask);
  for (Window client : clientWindowsFrontToBack(display)) {
    if (showsAt(display, client, static_cast<int>(rootX), static_cast<int>(rootY))) return client;
  }
  return None;
}

}  // namespace

bool PrivateMaster::available(Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
  int major = 2, minor = 2;
  return XIQueryVersion(display, &major, &minor) == Success && major >= 2;
}

std::unique_ptr<PrivateMaster> PrivateMaster::create(Display* display) {
  if (!available(display)) return nullptr;
  const std::string name = "velto-helper-" + std::to_string(getpid());
  XIAddMasterInfo add{};
  add.type = XIAddMaster;
  add.name = const_cast<char*>(name.c_str());
  add.send_core = True;
  add.enable = True;
  XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
  XSync(display, False);
  const auto pointer = deviceNamed(display, name + " pointer");
  if (!pointer) return nullptr;
  Devices devices{.pointer = *pointer};
  const auto keyboard = deviceNamed(display, name + " keyboard");
  const auto xtestPointer = deviceNamed(display, name + " XTEST pointer");
  const auto xtestKeyboard = deviceNamed(display, name + " XTEST keyboard");
  if (keyboard && xtestPointer && xtestKeyboard) {
    devices.keyboard = *keyboard;
    devices.xtestPointer = XOpenDevice(display, static_cast<XID>(*xtestPointer));
    devices.xtestKeyboard = XOpenDevice(display, static_cast<XID>(*xtestKeyboard));
  }
  // Made first, so that a pair missing a part is removed all the same.
  std::unique_ptr<PrivateMaster> master(new PrivateMaster(display, devices));
  if (!devices.xtestPointer || !devices.xtestKeyboard) return nullptr;
  master->firstWindow_ = clientUnderPointer(display, devices.pointer);
  XISetFocus(display, devices.keyboard, PointerRoot, CurrentTime);
  return master;
}

PrivateMaster::PrivateMaster(Display* display, Devices devices)
    : display_(display), devices_(devices) {}

PrivateMaster::~PrivateMaster() {
  // A client that still handles the pair's events after it is gone asks about a device that no
  // longer exists (GTK 4 sets its cursor on entering), and toolkits end on that error. The
  // clients of both windows its pointer has been over are waited for.
  XSync(display_, False);
  if (firstWindow_ != None && firstWindow_ != window_) awaitClient(firstWindow_);
  if (window_ != None) {
    awaitClient(window_);
    if (blank_ != None) XIUndefineCursor(display_, devices_.pointer, window_);
  }
  if (blank_ != None) XFreeCursor(display_, blank_);
  if (devices_.xtestPointer) XCloseDevice(display_, devices_.xtestPointer);
  if (devices_.xtestKeyboard) XCloseDevice(display_, devices_.xtestKeyboard);
  removeMaster(display_, devices_.pointer);
}

void PrivateMaster::moveTo(Window window, int x, int y) {
  if (window_ == None) {
    window_ = window;
    blank_ = blankCursor(display_, window);
    if (blank_ != None) XIDefineCursor(display_, devices_.pointer, window, blank_);
  }
  XIWarpPointer(display_, devices_.pointer, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
}

void PrivateMaster::key(KeyCode code, bool down) {
  XTestFakeDeviceKeyEvent(display_, devices_.xtestKeyboard, code, down, nullptr, 0, CurrentTime);
}

void PrivateMaster::button(unsigned int number, bool down) {
  XTestFakeDeviceButtonEvent(display_, devices_.xtestPointer, number, down, nullptr, 0,
                             CurrentTime);
}

}  // namespace x11
