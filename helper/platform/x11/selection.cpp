/*
 * Fetches the content of an X selection by asking its owner and collecting the answer from a
 * property on the caller's window. convertSelection sends the request, waits for the
 * SelectionNotify reply and reads the property; if that only announces an incremental transfer, it
 * goes on to gather the chunks. A single deadline covers all of these waits. The requestor must
 * have PropertyChangeMask selected, as makeRequestor does, or chunks would never be noticed.
 * Waiting consumes events from the connection, and those that do not match are dropped.
 */
#include "helper/platform/x11/selection.h"

#include <poll.h>

#include <memory>

#include "helper/platform/x11/display.h"
#include "helper/platform/x11/xlib.h"

namespace x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until an event that `match` accepts arrives, or the deadline passes.
template <class Match>
std::optional<XEvent> waitFor(Display* display, Clock::time_point deadline, Match match) {
  for (;;) {
    // The queue is emptied before sleeping because Xlib may already have read events off the
    // socket, and poll would not report those.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (match(event)) return event;
    }
    // Worked out anew on each round, so unrelated events cannot stretch the wait. The cast
    // truncates: with 0.6 ms left the count is 0 and the wait ends.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(left.count()));
  }
}

// Reads and deletes `property` of `window`.
std::optional<SelectionData> takeProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units, so 1L << 26 allows 256 MiB. True deletes the property once it
  // has been read to its end, and that deletion is what tells the owner of an incremental transfer
  // to write the next chunk.
  if (XGetWindowProperty(display, window, property, 0, 1L << 26, True, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (type == None) return std::nullopt;
  // Xlib hands over 32-bit items as longs, so where a long has 8 bytes three such items take 24
  // bytes, not 12. Formats 8 and 16 take 1 and 2 bytes an item.
  const std::size_t itemSize = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  SelectionData out;
  out.type = type;
  out.format = format;
  if (data) out.bytes.assign(reinterpret_cast<const char*>(data), count * itemSize);
  return out;
}

}  // namespace

// The window is never mapped here, so it does not appear on the screen. It lasts until the caller
// destroys it or the connection closes.
Window makeRequestor(Display* display) {
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  return window;
}

std::optional<SelectionData> convertSelection(Display* display, Window requestor, Atom selection,
                                              Atom target, std::chrono::milliseconds limit) {
  if (XGetSelectionOwner(display, selection) == None) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  const Atom property = atom(display, "VELTO_SELECTION");
  XConvertSelection(display, selection, target, property, requestor, CurrentTime);
  XFlush(display);
  auto notified = waitFor(display, deadline, [&](const XEvent& e) {
    return e.type == SelectionNotify && e.xselection.requestor == requestor &&
           e.xselection.selection == selection;
  });
  if (!notified || notified->xselection.property == None) return std::nullopt;
  auto data = takeProperty(display, requestor, notified->xselection.property);
  if (!data || data->type != atom(display, "INCR")) return data;
  // An incremental transfer: the owner writes the property once per chunk, after each
  // deletion, and ends with an empty chunk.
  SelectionData whole;
  // The PropertyNotify for the INCR marker itself precedes SelectionNotify and was dropped by the
  // first wait, so the first match here is a real chunk.
  for (;;) {
    auto changed = waitFor(display, deadline, [&](const XEvent& e) {
      return e.type == PropertyNotify && e.xproperty.window == requestor &&
             e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
    });
    if (!changed) return std::nullopt;
    auto chunk = takeProperty(display, requestor, property);
    if (!chunk) return std::nullopt;
    // An owner that sends no data at all ends up here on the first round, which gives a present
    // result with type None and no bytes.
    if (chunk->bytes.empty()) return whole;
    whole.type = chunk->type;
    whole.format = chunk->format;
    whole.bytes += chunk->bytes;
  }
}

}  // namespace x11
