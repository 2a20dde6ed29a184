// Input posted to one application's process: the application is never activated and the
// pointer never moves. The pauses between events are part of how the input is delivered.
#pragma once

#include <cstdint>
#include <string_view>

#include "helper/platform/events.h"

namespace helper {

// Input for the application `pid`; a desktop that cannot deliver it without changing the focus
// fails with "unsupported_background_input".
void postToApplication(platform::InputService& input, platform::Pid pid,
                       const platform::Event& event);

// One mouse event; `clickState` fills its click-count field (0: unset). An event the platform
// cannot create is skipped.
void postMouseEvent(platform::InputService& input, platform::Pid pid, platform::EventType type,
                    platform::Point point, platform::MouseButton button, std::int64_t clickState);

// `count` clicks (at least one) of `button` ("right", else the left button) at `point`.
void postMouse(platform::InputService& input, platform::Pid pid, platform::Point point,
               std::string_view button, std::int64_t count);

// One key stroke: down, 20 ms, up, 20 ms.
void postKey(platform::InputService& input, platform::Pid pid, std::uint16_t keyCode,
             platform::EventFlags flags = 0);

// `text` as Unicode key events, 20 scalars per stroke.
void postText(platform::InputService& input, platform::Pid pid, std::string_view text);

// Sleeps the request thread.
void pause(int milliseconds);

}  // namespace helper
