// Keyboard and pointer input through Mutter's remote-desktop service
// (org.gnome.Mutter.RemoteDesktop), which asks the user nothing. Like all input on Wayland it
// reaches the focused window only, and a click raises and focuses the window under it.
//
// A session is paired with a screen cast of every monitor, which absolute pointer motion is
// measured in. It lives as long as the object (and the bus connection it was made on).
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "helper/platform/geometry.h"

namespace platform::gnome {

// Linux input button codes (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE).
enum class PointerButton : std::int32_t { left = 0x110, right = 0x111, middle = 0x112 };
enum class ScrollAxis : std::uint32_t { vertical = 0, horizontal = 1 };

class RemoteInput {
 public:
  // How long the session's keyboard may take to reach the shell.
  static constexpr std::chrono::milliseconds kDefaultReadyLimit{5000};

  // Starts a session on `bus` (a connection of the helper's own that outlives it) and waits
  // until its keyboard reaches the shell: Mutter adds the session's devices on a thread of its
  // own after `Start` and drops the keys that come before, so Shift is pressed until the shell's
  // seat (through the helper's extension) shows it held, then released. Throws ServiceError
  // when Mutter refuses or the keyboard does not arrive within `readyLimit`.
  explicit RemoteInput(GDBusConnection* bus,
                       std::chrono::milliseconds readyLimit = kDefaultReadyLimit);
  ~RemoteInput();
  RemoteInput(const RemoteInput&) = delete;
  RemoteInput& operator=(const RemoteInput&) = delete;

  // How long clients are given to take up the session's pointer once the shell has it.
  static constexpr std::chrono::milliseconds kPointerTakenUp{200};

  // Moves the pointer to `point` in the desktop's logical coordinates; throws ServiceError when
  // no monitor shows it. The session's pointer is a seat device of its own: a seat without
  // another pointer (a headless or touch-only one) gains its pointer capability with it, and
  // clients then make their pointer objects; a button before that reaches no one. So the first
  // move waits until the shell has the pointer at `point` (at most the ready limit) and clients
  // have had `kPointerTakenUp` to take it up.
  void movePointer(Point point);
  void pointerButton(PointerButton button, bool pressed);
  // Wheel clicks: positive `steps` scroll down or right.
  void scroll(ScrollAxis axis, std::int32_t steps);
  // An X keysym (such as 0x37 for "7" or 0xff0d for Return), pressed or released.
  void keysym(std::uint32_t keysym, bool pressed);
  // A Linux key code (such as KEY_7), which Mutter reads through its keyboard layout.
  void key(std::uint32_t code, bool pressed);

 private:
  struct MonitorStream {
    std::string path;  // the screen-cast stream's object
    Rect frame;
  };
  void notify(const char* method, GVariant* parameters);
  void waitForKeyboard(std::chrono::milliseconds limit);
  void waitForPointerAt(Point point);

  GDBusConnection* bus_;
  std::string session_;
  std::vector<MonitorStream> monitors_;
  std::chrono::milliseconds readyLimit_;
  bool pointerArrived_ = false;
};

}  // namespace platform::gnome
