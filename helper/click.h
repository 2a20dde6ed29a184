// The "click" command: a press through accessibility where the element offers one, otherwise
// mouse events posted to the application's process.
#pragma once

#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"

namespace helper {

boost::json::object clickCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
