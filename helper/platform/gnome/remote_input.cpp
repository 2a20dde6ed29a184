/*
 * Sends pointer and key events to Mutter over D-Bus through a remote-desktop session that lasts as
 * long as the object. The constructor ties a screen cast to the session, because absolute pointer
 * motion is addressed to a recorded monitor's stream, then starts it and waits until a test key
 * shows up in the shell. Pointer moves wait for their effect until one has arrived; other events
 * go out without that check.
 */
#include "helper/platform/gnome/remote_input.h"

#include <cmath>
#include <thread>

#include "helper/platform/gnome/screencast.h"
#include "helper/platform/gnome/session_bus.h"
#include "helper/platform/gnome/shell_extension.h"
#include "helper/platform/service_error.h"

namespace platform::gnome {
namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr guint32 kShiftLeft = 0xffe1;
constexpr std::uint32_t kShiftMask = 1;  // Clutter's CLUTTER_SHIFT_MASK

// The & in the format borrows the string from the reply, so the return value must be a copy.
std::string objectPath(const Variant& reply) {
  const gchar* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  return path;
}

std::string sessionId(GDBusConnection* bus, const std::string& session) {
  auto reply = call(bus, kRemoteDesktop, session.c_str(), "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", kRemoteSession, "SessionId"), "(v)");
  GVariant* inner = nullptr;
  g_variant_get(reply.get(), "(v)", &inner);
  Variant value(inner);
  if (!g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) {
    throw ServiceError("the remote-desktop session has no id");
  }
  return g_variant_get_string(inner, nullptr);
}

}  // namespace

RemoteInput::RemoteInput(GDBusConnection* bus, std::chrono::milliseconds readyLimit)
    : bus_(bus), readyLimit_(readyLimit) {
  session_ = objectPath(call(bus, kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop,
                             "CreateSession", nullptr, "(o)"));
  // The destructor does not run when a constructor throws, so from here on a failure has to stop
  // the session before passing the error on.
  try {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "remote-desktop-session-id",
                          g_variant_new_string(sessionId(bus, session_).c_str()));
    const auto cast =
        objectPath(call(bus, kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                        "CreateSession", g_variant_new("(a{sv})", &properties), "(o)"));
    // The streams are set up before Start, and each is kept with its monitor's frame for
    // movePointer to choose by.
    for (const auto& monitor : monitorPlacements(bus)) {
      const auto stream = objectPath(call(
          bus, kScreenCast, cast.c_str(), "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
          g_variant_new_parsed("(%s, @a{sv} {})", monitor.connector.c_str()), "(o)"));
      monitors_.push_back({stream, monitor.frame});
    }
    call(bus, kRemoteDesktop, session_.c_str(), kRemoteSession, "Start", nullptr, "()");
    waitForKeyboard(readyLimit);
  } catch (...) {
    try {
      call(bus_, kRemoteDesktop, session_.c_str(), kRemoteSession, "Stop", nullptr, "()");
    } catch (const ServiceError&) {
      // Mutter ends the session with our connection anyway.
    }
    throw;
  }
}

RemoteInput::~RemoteInput() {
  try {
    call(bus_, kRemoteDesktop, session_.c_str(), kRemoteSession, "Stop", nullptr, "()");
  } catch (const ServiceError&) {
    // Mutter ends the session with our connection anyway.
  }
}

// Repeats the Shift press about every 20 ms until the shell reports it held, so a press that had
// no effect is not the last try. The release comes before the check, so a timeout does not leave
// Shift down.
void RemoteInput::waitForKeyboard(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool held = false;
  while (!held && std::chrono::steady_clock::now() < deadline) {
    keysym(kShiftLeft, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held = (shellModifierState(bus_) & kShiftMask) != 0;
  }
  keysym(kShiftLeft, false);
  if (!held) throw ServiceError("Mutter's remote-desktop keyboard did not reach the shell");
}

// Looks at least once, even with a limit of zero. A target x of 100.6 is met by a reported 100
// (0.6 off) but not by 102 (1.4 off). pointerArrived_ is set last, so after a timeout the next
// move waits again.
void RemoteInput::waitForPointerAt(Point point) {
  const auto deadline = std::chrono::steady_clock::now() + readyLimit_;
  // The shell reports whole pixels.
  auto there = [&] {
    const Point at = shellPointerPosition(bus_);
    return std::abs(at.x - point.x) <= 1 && std::abs(at.y - point.y) <= 1;
  };
  while (!there()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw ServiceError("Mutter's remote-desktop pointer did not reach the shell");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(kPointerTakenUp);
  pointerArrived_ = true;
}

void RemoteInput::notify(const char* method, GVariant* parameters) {
  call(bus_, kRemoteDesktop, session_.c_str(), kRemoteSession, method, parameters, "()");
}

// The position is sent relative to the monitor: with a frame at x = 1920, y = 0 the point 2000,
// 100 goes out as 80, 100. A point on no monitor throws and sends nothing.
void RemoteInput::movePointer(Point point) {
  for (const auto& monitor : monitors_) {
    if (!monitor.frame.contains(point)) continue;
    notify("NotifyPointerMotionAbsolute",
           g_variant_new("(sdd)", monitor.path.c_str(), point.x - monitor.frame.x,
                         point.y - monitor.frame.y));
    if (!pointerArrived_) waitForPointerAt(point);
    return;
  }
  throw ServiceError("no monitor shows the point " + std::to_string(point.x) + ", " +
                     std::to_string(point.y));
}

void RemoteInput::pointerButton(PointerButton button, bool pressed) {
  notify("NotifyPointerButton", g_variant_new("(ib)", static_cast<gint32>(button), pressed));
}

void RemoteInput::scroll(ScrollAxis axis, std::int32_t steps) {
  notify("NotifyPointerAxisDiscrete", g_variant_new("(ui)", static_cast<guint32>(axis), steps));
}

void RemoteInput::keysym(std::uint32_t keysym, bool pressed) {
  notify("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, pressed));
}

// Takes a keycode, which the keyboard layout turns into a symbol; keysym names the symbol itself.
void RemoteInput::key(std::uint32_t code, bool pressed) {
  notify("NotifyKeyboardKeycode", g_variant_new("(ub)", code, pressed));
}

}  // namespace platform::gnome
