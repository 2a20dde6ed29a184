// "menu": lists an application's menu titles or presses a menu item, through accessibility
// alone, so no menu ever opens on screen and the application may stay in the background.
#pragma once

#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"

namespace helper {

boost::json::object menuCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
