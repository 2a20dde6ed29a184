// Synthesised input: mouse, keyboard and scroll-wheel events, posted either to one process
// (background input, no pointer movement) or at the hardware-input level (the HID event tap:
// the pointer moves and the frontmost application receives the input).
//
// An event is a plain value: create it with one of the create… functions (which may fail, in
// which case the caller skips that event), adjust its fields, then post it. Events carry no
// source state: no modifier flags unless `flags` is set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/geometry.h"
#include "helper/platform/workspace.h"

namespace platform {

// Event types, with the platform's numbers.
enum class EventType : std::uint32_t {
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  keyDown = 10,
  keyUp = 11,
  scrollWheel = 22,
  otherMouseDown = 25,
  otherMouseUp = 26,
};

// Mouse button numbers.
enum class MouseButton : std::uint32_t { left = 0, right = 1, center = 2 };

// Modifier flag masks, combined with |.
using EventFlags = std::uint64_t;
inline constexpr EventFlags kEventFlagMaskShift = 0x20000;
inline constexpr EventFlags kEventFlagMaskControl = 0x40000;
inline constexpr EventFlags kEventFlagMaskAlternate = 0x80000;  // option
inline constexpr EventFlags kEventFlagMaskCommand = 0x100000;

// Units of scroll-wheel deltas.
enum class ScrollEventUnit : std::uint32_t { pixel = 0, line = 1 };

// Where hardware-level events enter the system.
enum class EventTapLocation : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };

struct Event {
  EventType type = EventType::mouseMoved;
  Point location;  // global space; mouse and scroll events
  MouseButton button = MouseButton::left;
  std::int64_t clickState = 0;  // the mouse event's click-count field; 0 means unset
  EventFlags flags = 0;
  std::uint16_t keyCode = 0;     // keyboard events: virtual key code (US layout)
  std::u16string unicodeString;  // keyboard events: text typed instead of the key's own
  ScrollEventUnit scrollUnit = ScrollEventUnit::pixel;
  std::vector<std::int32_t> wheelDeltas;  // scroll events: wheel 1 (vertical), 2 (horizontal)
};

// The input service. Creating an event builds a plain value (or fails: the caller skips that
// event); posting it delivers it.
class InputService {
 public:
  virtual ~InputService() = default;

  // A mouse event of `type` at `location` for `button`.
  std::optional<Event> createMouseEvent(EventType type, Point location, MouseButton button);

  // A key-down or key-up event for the virtual key `keyCode`.
  std::optional<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown);

  // A scroll-wheel event with one to three wheel deltas in `unit`; its location is the
  // pointer's until set.
  std::optional<Event> createScrollWheelEvent(ScrollEventUnit unit,
                                              std::vector<std::int32_t> wheelDeltas);

  // Delivers `event` to the process `pid` only. Reports nothing: delivery is not confirmed.
  virtual void postToPid(Pid pid, const Event& event) = 0;

  // Delivers `event` at the tap `location`, as if it came from the input hardware; mouse events
  // move the pointer.
  virtual void post(EventTapLocation location, const Event& event) = 0;

  // The pointer's current position in global space; absent when the platform cannot tell.
  virtual std::optional<Point> pointerLocation() = 0;

 private:
  // Whether events can be created now; every create… call fails while not.
  virtual bool eventSourceAvailable() { return true; }
};

}  // namespace platform
