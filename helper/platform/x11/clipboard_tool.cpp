// velto-x11-clipboard: owns the X CLIPBOARD selection with the text read from standard input
// and serves it to whoever asks, until another client takes the selection (or the X server
// goes away). The helper runs it to set the clipboard, since the helper may exit at once.
//
// It reads all of its input, then leaves a process of its own in the background and exits.
// That process writes "ok\n" to the standard output once it owns the selection, then lets go
// of all three standard streams; anything else (nothing) means it failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/utf8.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/xlib.h"

namespace {

// `text` as Latin-1; absent when it holds other characters or is not valid UTF-8.
std::optional<std::string> toLatin1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, i);
    if (decoded.status != utf8::Status::Valid || decoded.codePoint > 0xFF) return std::nullopt;
    out += static_cast<char>(decoded.codePoint);
    i += decoded.length;
  }
  return out;
}

// The server time now, from the notification of a property change on our window.
Time serverTime(Display* display, Window window) {
  const Atom property = x11::atom(display, "VELTO_TIME");
  XChangeProperty(display, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  do {
    XWindowEvent(display, window, PropertyChangeMask, &event);
  } while (event.type != PropertyNotify);
  return event.xproperty.time;
}

class Owner {
 public:
  Owner(Display* display, std::string text)
      : display_(display), text_(std::move(text)), latin1_(toLatin1(text_)) {
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window_, PropertyChangeMask);
    clipboard_ = x11::atom(display, "CLIPBOARD");
  }

  bool own() {
    time_ = serverTime(display_, window_);
    XSetSelectionOwner(display_, clipboard_, window_, time_);
    return XGetSelectionOwner(display_, clipboard_) == window_;
  }

  // Serves requests until another client owns the selection.
  void serve() {
    for (;;) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) return;
      if (event.type == SelectionRequest) answer(event.xselectionrequest);
    }
  }

 private:
  void answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Old clients name no property: the target's name is the one to use.
    const Atom property = request.property == None ? request.target : request.property;
    reply.xselection.property = store(request, property) ? property : None;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  bool store(const XSelectionRequestEvent& request, Atom property) {
    if (request.selection != clipboard_) return false;
    const Atom utf8 = x11::atom(display_, "UTF8_STRING");
    const Atom target = request.target;
    if (target == x11::atom(display_, "TARGETS")) {
      std::vector<Atom> targets = {x11::atom(display_, "TARGETS"), x11::atom(display_, "TIMESTAMP"),
                                   utf8, x11::atom(display_, "TEXT"),
                                   x11::atom(display_, "text/plain;charset=utf-8")};
      if (latin1_) targets.push_back(XA_STRING);
      return put(request.requestor, property, XA_ATOM, 32, targets.data(),
                 static_cast<int>(targets.size()));
    }
    if (target == x11::atom(display_, "TIMESTAMP")) {
      long time = static_cast<long>(time_);
      return put(request.requestor, property, XA_INTEGER, 32, &time, 1);
    }
    if (target == utf8 || target == x11::atom(display_, "TEXT") ||
        target == x11::atom(display_, "text/plain;charset=utf-8")) {
      return putText(request.requestor, property, utf8, text_);
    }
    if (target == XA_STRING && latin1_) {
      return putText(request.requestor, property, XA_STRING, *latin1_);
    }
    return false;
  }

  bool putText(Window requestor, Atom property, Atom type, const std::string& text) {
    // One property holds it all; texts beyond the largest request are refused.
    const long limit = XExtendedMaxRequestSize(display_) ? XExtendedMaxRequestSize(display_)
                                                         : XMaxRequestSize(display_);
    if (static_cast<long>(text.size()) > limit * 4 - 1024) return false;
    return put(requestor, property, type, 8, text.data(), static_cast<int>(text.size()));
  }

  bool put(Window requestor, Atom property, Atom type, int format, const void* data, int count) {
    XChangeProperty(display_, requestor, property, type, format, PropModeReplace,
                    static_cast<const unsigned char*>(data), count);
    return true;
  }

  Display* display_;
  std::string text_;
  std::optional<std::string> latin1_;
  Window window_ = None;
  Atom clipboard_ = None;
  Time time_ = CurrentTime;
};

}  // namespace

int main() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  // The caller waits for this process; the owner lives on in a child.
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child > 0) return 0;
  try {
    auto display = x11::openDisplay();
    Owner owner(display.get(), std::move(text));
    if (!owner.own()) return 1;
    std::fputs("ok\n", stdout);
    std::fflush(stdout);
    // From here on it holds none of its caller's streams open: a caller that reads them to
    // their end must not wait for this process.
    const int null = ::open("/dev/null", O_RDWR);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      if (null >= 0) ::dup2(null, stream);
    }
    owner.serve();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velto-x11-clipboard: %s\n", e.what());
    return 1;
  }
  return 0;
}
