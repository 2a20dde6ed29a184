#include "helper/platform/x11/display.h"

#include <cstdio>
#include <cstdlib>

#include "common/text/utf8.h"
#include "helper/platform/service_error.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {
namespace {

// Windows vanish at any moment (their owner quits): the requests that touch them fail with
// BadWindow and the like. Xlib's default handler would end the process; each call site checks
// its own results instead.
int ignoreError(Display*, XErrorEvent*) {
  return 0;
}

// In a Wayland session the display is XWayland's: native Wayland windows are out of reach, and
// whoever reads the helper's diagnostics should know why they are missing. Standard output
// carries only replies, so this goes to standard error.
void noteWaylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return;
  std::fputs(
      "velto-cu-helper: WAYLAND_DISPLAY is set: only X11 (XWayland) windows are seen; native "
      "Wayland windows are not listed, captured or sent input\n",
      stderr);
}

}  // namespace

void prepareXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(ignoreError);
  });
}

void DisplayCloser::operator()(Display* display) const {
  if (display) XCloseDisplay(display);
}

DisplayPtr openDisplay() {
  prepareXlib();
  const char* name = std::getenv("DISPLAY");
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    throw platform::ServiceError("cannot open the X display \"" + std::string(name ? name : "") +
                                 "\"");
  }
  return display;
}

SharedDisplay::SharedDisplay() : display_(openDisplay()) {
  noteWaylandSession();
}

SharedDisplay& SharedDisplay::instance() {
  // Never destroyed: a capture thread that outlived its time-out may still be using it while
  // the process exits.
  static SharedDisplay* shared = new SharedDisplay;
  return *shared;
}

Atom atom(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

namespace {

struct PropertyData {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

std::optional<PropertyData> readProperty(Display* display, Window window, const char* property,
                                         Atom type) {
  PropertyData out;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // A length of 2^24 32-bit units covers any property a window carries.
  if (XGetWindowProperty(display, window, atom(display, property), 0, 1L << 24, False, type,
                         &out.type, &out.format, &out.count, &after, &data) != Success) {
    return std::nullopt;
  }
  out.data.reset(data);
  if (out.type == None || !data) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<unsigned long>> longsProperty(Display* display, Window window,
                                                        const char* property, Atom type) {
  auto read = readProperty(display, window, property, type);
  if (!read || read->format != 32) return std::nullopt;
  const auto* items = reinterpret_cast<const unsigned long*>(read->data.get());
  return std::vector<unsigned long>(items, items + read->count);
}

std::optional<unsigned long> longProperty(Display* display, Window window, const char* property,
                                          Atom type) {
  auto items = longsProperty(display, window, property, type);
  if (!items || items->empty()) return std::nullopt;
  return items->front();
}

std::optional<std::string> bytesProperty(Display* display, Window window, const char* property) {
  auto read = readProperty(display, window, property, AnyPropertyType);
  if (!read || read->format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(read->data.get()), read->count);
}

std::optional<WindowClass> windowClass(Display* display, Window window) {
  auto bytes = bytesProperty(display, window, "WM_CLASS");
  if (!bytes) return std::nullopt;
  // Two NUL-terminated strings: the instance name, then the class name.
  WindowClass out;
  auto end = bytes->find('\0');
  out.instance = bytes->substr(0, end);
  if (end != std::string::npos) {
    auto rest = bytes->substr(end + 1);
    out.className = rest.substr(0, rest.find('\0'));
  }
  return out;
}

std::string latin1ToUtf8(const std::string& latin1) {
  // Latin-1 bytes are the code points U+0000 to U+00FF.
  std::string out;
  for (unsigned char c : latin1) utf8::append(out, c);
  return out;
}

std::optional<std::string> windowTitle(Display* display, Window window) {
  if (auto utf8 = bytesProperty(display, window, "_NET_WM_NAME")) return utf8;
  // WM_NAME is Latin-1 as STRING; a COMPOUND_TEXT title is passed on as it stands.
  auto read = readProperty(display, window, "WM_NAME", AnyPropertyType);
  if (!read || read->format != 8) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(read->data.get()), read->count);
  return read->type == XA_STRING ? latin1ToUtf8(bytes) : bytes;
}

}  // namespace x11
