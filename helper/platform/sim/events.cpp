// Input events of the simulated desktop: every posted event is appended to the event log, and
// hardware-level mouse events move the pointer.
#include "helper/platform/events.h"

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/sim/utf16.h"

namespace platform {
namespace {

// Defined by exclusion, so a newly added EventType counts as a mouse event and moves the pointer
// unless it is listed here.
bool isMouse(EventType type) {
  return type != EventType::keyDown && type != EventType::keyUp && type != EventType::scrollWheel;
}

// Flattens the event into one record. `units` is the length of the string before its conversion to
// UTF-8, so it can differ from the byte length of `text`.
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

void SimulatedInput::postToPid(Pid pid, const Event& event) {
  // An event sent to one process is only recorded; the scene's pointer stays where it was.
  log(pid, event);
}

void SimulatedInput::post(EventTapLocation location, const Event& event) {
  boost::json::value target = "hid";
  // The hid tap is logged by name, any other location by its enum number.
  if (location != EventTapLocation::hid) target = static_cast<std::uint32_t>(location);
  log(std::move(target), event);
  // The record is already written by now, so it survives even if a broken scene makes the pointer
  // update throw. After the update, pointerLocation() reports this event's location.
  if (isMouse(event.type)) {
    sim::Desktop::with([&](sim::Scene& scene) { return scene.pointer = event.location; });
  }
}

bool SimulatedInput::eventSourceAvailable() {
  return !sim::Desktop::with([](sim::Scene& scene) { return scene.eventCreationFails; });
}

std::optional<Point> SimulatedInput::pointerLocation() {
  return sim::Desktop::with([](sim::Scene& scene) -> std::optional<Point> {
    // The flag that makes eventSourceAvailable() false hides the pointer as well.
    if (scene.eventCreationFails) return std::nullopt;
    return scene.pointer;
  });
}

}  // namespace platform
