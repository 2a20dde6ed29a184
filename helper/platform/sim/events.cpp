// Input events of the simulated desktop: every posted event is appended to the event log, and
// hardware-level mouse events move the pointer.
#include "helper/platform/events.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/simulated_backend.h"
#include "helper/platform/sim/utf16.h"

namespace platform {
namespace {

// Last step of the three create methods, so the scene's one eventCreationFails flag makes mouse,
// keyboard and scroll events all come back as nullopt.
std::optional<Event> create(Event event) {
  bool fails = sim::Desktop::with([](sim::Scene& scene) { return scene.eventCreationFails; });
  if (fails) return std::nullopt;
  return event;
}

// Decides by exclusion: a type that is neither a key nor a scroll event counts as a mouse event,
// so a new non-mouse type must be added here or posting it would move the pointer.
bool isMouse(EventType type) {
  return type != EventType::keyDown && type != EventType::keyUp && type != EventType::scrollWheel;
}

// Writes the same fields for every event type, so fields that do not apply appear with their
// default values. "units" is the size of the string before its conversion to UTF-8 and can differ
// from the byte length of "text".
void log(boost::json::value target, const Event& event) {
  boost::json::array wheel;
  for (auto delta : event.wheelDeltas) wheel.push_back(delta);
  sim::logRecord("event", {{"target", std::move(target)},
                           {"type", static_cast<std::uint32_t>(event.type)},
                           {"x", event.location.x},
                           {"y", event.location.y},
                           {"button", static_cast<std::uint32_t>(event.button)},
                           {"clickState", event.clickState},
                           {"flags", event.flags},
                           {"keyCode", event.keyCode},
                           {"text", sim::toUtf8(event.unicodeString)},
                           {"units", event.unicodeString.size()},
                           {"unit", event.scrollUnit == ScrollEventUnit::pixel ? "pixel" : "line"},
                           {"wheel", std::move(wheel)}});
}

}  // namespace

std::optional<Event> SimulatedBackend::createMouseEvent(EventType type, Point location,
                                                        MouseButton button) {
  Event event;
  event.type = type;
  event.location = location;
  event.button = button;
  return create(event);
}

std::optional<Event> SimulatedBackend::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
  Event event;
  event.type = keyDown ? EventType::keyDown : EventType::keyUp;
  event.keyCode = keyCode;
  return create(event);
}

std::optional<Event> SimulatedBackend::createScrollWheelEvent(
    ScrollEventUnit unit, std::vector<std::int32_t> wheelDeltas) {
  // Accepts one to three deltas; an empty or longer list yields no event.
  if (wheelDeltas.empty() || wheelDeltas.size() > 3) return std::nullopt;
  Event event;
  event.type = EventType::scrollWheel;
  event.scrollUnit = unit;
  event.wheelDeltas = std::move(wheelDeltas);
  // pointerLocation and create each take the desktop lock in turn. The mutex is not recursive, so
  // neither may be called from inside a Desktop::with callback.
  auto location = pointerLocation();
  if (location) event.location = *location;
  return create(event);
}

// Only records the event, with the pid as a numeric target; the pointer and the scene's
// applications stay as they are.
void SimulatedBackend::postToPid(Pid pid, const Event& event) {
  log(pid, event);
}

void SimulatedBackend::post(EventTapLocation location, const Event& event) {
  // The target is the string "hid" for the hardware tap and the numeric enum value for other taps,
  // while postToPid logs a number that is a pid.
  boost::json::value target = "hid";
  if (location != EventTapLocation::hid) target = static_cast<std::uint32_t>(location);
  log(std::move(target), event);
  if (isMouse(event.type)) {
    sim::Desktop::with([&](sim::Scene& scene) { return scene.pointer = event.location; });
  }
}

std::optional<Point> SimulatedBackend::pointerLocation() {
  // Shares the eventCreationFails switch with create, so a scene that refuses events also hides
  // the pointer position.
  return sim::Desktop::with([](sim::Scene& scene) -> std::optional<Point> {
    if (scene.eventCreationFails) return std::nullopt;
    return scene.pointer;
  });
}

}  // namespace platform
