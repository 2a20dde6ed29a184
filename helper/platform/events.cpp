// Event creation, the same on every desktop: an event is a plain value until it is posted.
#include "helper/platform/events.h"

namespace platform {

std::optional<Event> InputService::createMouseEvent(EventType type, Point location,
                                                    MouseButton button) {
  if (!eventSourceAvailable()) return std::nullopt;
  // Fields not set here keep their defaults, such as clickState 0 and no flags, until the caller
  // changes them.
  Event event;
  event.type = type;
  event.location = location;
  event.button = button;
  return event;
}

std::optional<Event> InputService::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
  if (!eventSourceAvailable()) return std::nullopt;
  Event event;
  event.type = keyDown ? EventType::keyDown : EventType::keyUp;
  event.keyCode = keyCode;
  return event;
}

std::optional<Event> InputService::createScrollWheelEvent(ScrollEventUnit unit,
                                                          std::vector<std::int32_t> wheelDeltas) {
  // One delta moves the vertical wheel alone; an empty list or one of four is refused before the
  // pointer is asked for.
  if (wheelDeltas.empty() || wheelDeltas.size() > 3) return std::nullopt;
  Event event;
  event.type = EventType::scrollWheel;
  event.scrollUnit = unit;
  event.wheelDeltas = std::move(wheelDeltas);
  // An unknown pointer position does not fail the event: its location stays at the default (0, 0).
  if (auto location = pointerLocation()) event.location = *location;
  if (!eventSourceAvailable()) return std::nullopt;
  return event;
}

}  // namespace platform
