// Display-level input: the real pointer and keyboard of the whole screen. Every event is
// posted at the hardware-input level, so the pointer visibly moves and the frontmost
// application receives the input. Coordinates are global points, used as given.
#pragma once

#include <string_view>

#include "helper/platform/desktop.h"
#include "helper/platform/events.h"
#include "helper/protocol/args.h"

namespace helper {

// Where every display-level event enters the system: the HID event tap.
inline constexpr platform::EventTapLocation hidTap = platform::EventTapLocation::hid;

struct MouseTypes {
  platform::EventType down;
  platform::EventType up;
  platform::MouseButton button;
};

// "right", "middle", or the left button for any other text.
MouseTypes mouseTypes(std::string_view button);

// The global point under `xKey` and `yKey`; throws "bad_args" when either is missing.
platform::Point displayPoint(const Args& args, std::string_view xKey = "x",
                             std::string_view yKey = "y");

// Moves the pointer to `point` with one mouse-moved event.
void postGlobalMove(platform::Desktop& desktop, platform::Point point);

// Command handlers.
boost::json::object displayMoveCommand(platform::Desktop& desktop, const Args& args);
boost::json::object displayClickCommand(platform::Desktop& desktop, const Args& args);
boost::json::object displayMouseButtonCommand(platform::Desktop& desktop, const Args& args,
                                              bool down);
boost::json::object displayDragCommand(platform::Desktop& desktop, const Args& args);
boost::json::object displayScrollCommand(platform::Desktop& desktop, const Args& args);
boost::json::object displayTypeCommand(platform::Desktop& desktop, const Args& args);
boost::json::object displayKeyCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
