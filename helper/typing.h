// The "type" and "key" commands: text into a field of a background application, preferably
// through accessibility writes, and single key combinations as key events.
#pragma once

#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"

namespace helper {

boost::json::object typeCommand(platform::Desktop& desktop, const Args& args);
boost::json::object keyCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
