#include "helper/display_input.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "helper/display_keys.h"
#include "helper/protocol/helper_error.h"
#include "helper/unicode.h"

namespace helper {
namespace {

using platform::EventFlags;
using platform::EventType;
using platform::MouseButton;
using platform::Point;
using namespace std::chrono_literals;

constexpr std::int64_t kMaxClicks = 3;
constexpr std::int64_t kMaxKeyRepeats = 50;
// Used when `hold_ms` is absent or below 1; a request for 5 is held for 5 ms, not raised to this
// value.
constexpr std::chrono::milliseconds kShortestHold{25};
constexpr std::chrono::milliseconds kLongestHold{10'000};
constexpr int kDragSteps = 16;
constexpr std::size_t kScalarsPerTextEvent = 20;

void pause(std::chrono::milliseconds length) {
  std::this_thread::sleep_for(length);
}

// Posts one mouse event; an event the platform cannot create is skipped.
void postMouse(platform::Desktop& desktop, EventType type, Point point, MouseButton button,
               std::int64_t clickState = 0, EventFlags flags = 0) {
  auto event = desktop.input().createMouseEvent(type, point, button);
  if (!event) return;
  event->clickState = clickState;
  event->flags = flags;
  desktop.input().post(hidTap, *event);
}

void postKeyEvent(platform::Desktop& desktop, std::uint16_t keyCode, bool down, EventFlags flags,
                  const std::u16string& text = {}) {
  auto event = desktop.input().createKeyboardEvent(keyCode, down);
  if (!event) return;
  event->flags = flags;
  event->unicodeString = text;
  desktop.input().post(hidTap, *event);
}

// `key` truncated toward zero, or `fallback` when absent. Values that are not finite or lie
// beyond the signed 64-bit range have no sensible integer and are refused.
std::int64_t integerArg(const Args& args, std::string_view key, std::int64_t fallback) {
  const auto value = num(args, key);
  if (!value) return fallback;
  const double truncated = std::trunc(*value);
  // 2^63 is exact as a double; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(truncated) || truncated < -kLimit || truncated >= kLimit) {
    throw HelperError("bad_args",
                      std::string(key) + " must be a finite number in the signed 64-bit range");
  }
  return static_cast<std::int64_t>(truncated);
}

// A wheel delta from `key` (default 0), truncated toward zero; it must fit 32 bits.
std::int32_t wheelDeltaArg(const Args& args, std::string_view key) {
  const auto value = num(args, key);
  if (!value) return 0;
  // Truncation comes before the range check, so 2147483647.9 passes as 2147483647 while 2147483648
  // is refused.
  const double truncated = std::trunc(*value);
  if (!std::isfinite(truncated) || truncated < std::numeric_limits<std::int32_t>::min() ||
      truncated > std::numeric_limits<std::int32_t>::max()) {
    throw HelperError("bad_args",
                      std::string(key) + " must be a finite number in the signed 32-bit range");
  }
  return static_cast<std::int32_t>(truncated);
}

}  // namespace

MouseTypes mouseTypes(std::string_view button) {
  if (button == "right")
    return {EventType::rightMouseDown, EventType::rightMouseUp, MouseButton::right};
  if (button == "middle") {
    return {EventType::otherMouseDown, EventType::otherMouseUp, MouseButton::center};
  }
  return {EventType::leftMouseDown, EventType::leftMouseUp, MouseButton::left};
}

Point displayPoint(const Args& args, std::string_view xKey, std::string_view yKey) {
  const auto x = num(args, xKey);
  const auto y = num(args, yKey);
  if (!x || !y) {
    throw HelperError("bad_args", std::string(xKey) + ", " + std::string(yKey) + " required");
  }
  return {*x, *y};
}

void postGlobalMove(platform::Desktop& desktop, Point point) {
  postMouse(desktop, EventType::mouseMoved, point, MouseButton::left);
}

boost::json::object displayMoveCommand(platform::Desktop& desktop, const Args& args) {
  const auto point = displayPoint(args);
  postGlobalMove(desktop, point);
  pause(40ms);
  return {{"ok", true}};
}

boost::json::object displayClickCommand(platform::Desktop& desktop, const Args& args) {
  const auto point = displayPoint(args);
  const auto button = str(args, "button").value_or("left");
  const auto count = std::clamp(integerArg(args, "count", 1), std::int64_t{1}, kMaxClicks);
  const auto flags = modifierFlags(str(args, "modifiers"));
  const auto types = mouseTypes(button);

  postGlobalMove(desktop, point);
  pause(50ms);
  for (std::int64_t k = 1; k <= count; ++k) {
    if (k > 1) pause(70ms);
    postMouse(desktop, types.down, point, types.button, k, flags);
    pause(40ms);
    postMouse(desktop, types.up, point, types.button, k, flags);
  }
  return {{"ok", true}, {"button", button}, {"count", count}};
}

boost::json::object displayMouseButtonCommand(platform::Desktop& desktop, const Args& args,
                                              bool down) {
  const auto point = displayPoint(args);
  postGlobalMove(desktop, point);
  pause(40ms);
  postMouse(desktop, down ? EventType::leftMouseDown : EventType::leftMouseUp, point,
            MouseButton::left, 1);
  return {{"ok", true}};
}

boost::json::object displayDragCommand(platform::Desktop& desktop, const Args& args) {
  const auto start = displayPoint(args, "from_x", "from_y");
  const auto end = displayPoint(args);

  postGlobalMove(desktop, start);
  pause(60ms);
  postMouse(desktop, EventType::leftMouseDown, start, MouseButton::left);
  pause(80ms);
  for (int i = 1; i <= kDragSteps; ++i) {
    const double t = static_cast<double>(i) / kDragSteps;
    const Point step{start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t};
    postMouse(desktop, EventType::leftMouseDragged, step, MouseButton::left);
    pause(20ms);
  }
  postMouse(desktop, EventType::leftMouseUp, end, MouseButton::left);
  return {{"ok", true}};
}

boost::json::object displayScrollCommand(platform::Desktop& desktop, const Args& args) {
  const auto point = displayPoint(args);
  const auto dy = wheelDeltaArg(args, "dy");
  const auto dx = wheelDeltaArg(args, "dx");

  postGlobalMove(desktop, point);
  pause(40ms);
  if (auto event =
          desktop.input().createScrollWheelEvent(platform::ScrollEventUnit::pixel, {dy, dx})) {
    event->location = point;
    desktop.input().post(hidTap, *event);
  }
  return {{"ok", true}};
}

boost::json::object displayTypeCommand(platform::Desktop& desktop, const Args& args) {
  const auto text = str(args, "text");
  if (!text) throw HelperError("bad_args", "text required");

  // Runs of 20 scalars, each typed as the Unicode string of one key stroke.
  const auto scalars = unicodeScalars(*text);
  for (std::size_t at = 0; at < scalars.size(); at += kScalarsPerTextEvent) {
    const auto runEnd = std::min(scalars.size(), at + kScalarsPerTextEvent);
    const auto run = utf16(std::span(scalars).subspan(at, runEnd - at));
    postKeyEvent(desktop, 0, true, 0, run);
    postKeyEvent(desktop, 0, false, 0, run);
    pause(15ms);
  }
  return {{"ok", true}, {"graphemes", graphemeCount(*text)}};
}

boost::json::object displayKeyCommand(platform::Desktop& desktop, const Args& args) {
  const auto combo = str(args, "combo");
  if (!combo) throw HelperError("bad_args", "combo required");
  const auto repeat = std::clamp(integerArg(args, "repeat", 1), std::int64_t{1}, kMaxKeyRepeats);
  const auto holdMs = integerArg(args, "hold_ms", 0);
  const auto hold =
      holdMs < 1 ? kShortestHold : std::min(std::chrono::milliseconds(holdMs), kLongestHold);
  const auto key = parseDisplayCombo(*combo);

  for (std::int64_t i = 0; i < repeat; ++i) {
    if (i > 0) pause(40ms);
    postKeyEvent(desktop, key.keyCode, true, key.flags);
    pause(hold);
    postKeyEvent(desktop, key.keyCode, false, key.flags);
  }
  return {{"ok", true}, {"combo", *combo}, {"repeat", repeat}};
}

}  // namespace helper
