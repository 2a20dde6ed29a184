/*
 * Turns clicks, key strokes and text into events posted to one process by its pid. The mouse and
 * key functions build an event, fill in its fields and hand it to postToApplication, where an
 * unsupported desktop becomes a HelperError. They run on the calling thread and sleep between
 * events, so a call lasts at least the sum of its pauses.
 */
#include "helper/background_input.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "helper/chunked.h"
#include "helper/platform/service_error.h"
#include "helper/protocol/helper_error.h"
#include "helper/unicode.h"

namespace helper {

using platform::Point;

void postToApplication(platform::InputService& input, platform::Pid pid,
                       const platform::Event& event) {
  try {
    input.postToPid(pid, event);
  } catch (const platform::BackgroundInputUnsupported& e) {
    throw HelperError("unsupported_background_input", e.what());
  }
}

namespace {

void postKeyEvent(platform::InputService& input, platform::Pid pid, std::uint16_t keyCode,
                  bool down, platform::EventFlags flags, const std::u16string& unicode = {}) {
  auto event = input.createKeyboardEvent(keyCode, down);
  // No event means nothing is posted, and the caller is not told.
  if (!event) return;
  event->flags = flags;
  event->unicodeString = unicode;
  postToApplication(input, pid, *event);
}

}  // namespace

void postMouseEvent(platform::InputService& input, platform::Pid pid, platform::EventType type,
                    Point point, platform::MouseButton button, std::int64_t clickState) {
  auto event = input.createMouseEvent(type, point, button);
  if (!event) return;
  event->clickState = clickState;
  postToApplication(input, pid, *event);
}

void pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void postMouse(platform::InputService& input, platform::Pid pid, Point point,
               std::string_view button, std::int64_t count) {
  using platform::EventType;
  const bool right = button == "right";
  const auto down = right ? EventType::rightMouseDown : EventType::leftMouseDown;
  const auto up = right ? EventType::rightMouseUp : EventType::leftMouseUp;
  const auto number = right ? platform::MouseButton::right : platform::MouseButton::left;
  const std::int64_t clicks = std::max<std::int64_t>(count, 1);
  // The click state rises with each pair, so a count of 2 posts down 1, up 1, down 2, up 2 and
  // takes at least 180 ms. A count of zero or less still gives one click.
  for (std::int64_t click = 1; click <= clicks; ++click) {
    postMouseEvent(input, pid, down, point, number, click);
    pause(30);
    postMouseEvent(input, pid, up, point, number, click);
    pause(60);
  }
}

void postKey(platform::InputService& input, platform::Pid pid, std::uint16_t keyCode,
             platform::EventFlags flags) {
  postKeyEvent(input, pid, keyCode, true, flags);
  pause(20);
  postKeyEvent(input, pid, keyCode, false, flags);
  pause(20);
}

void postText(platform::InputService& input, platform::Pid pid, std::string_view text) {
  // Splitting by scalars before the UTF-16 conversion keeps surrogate pairs whole; 45 scalars go
  // out as strokes of 20, 20 and 5.
  const auto all = unicodeScalars(text);
  for (const auto& run : chunked(std::span<const char32_t>(all), 20)) {
    const auto units = utf16(run);
    postKeyEvent(input, pid, 0, true, 0, units);
    postKeyEvent(input, pid, 0, false, 0, units);
    pause(15);
  }
}

}  // namespace helper
