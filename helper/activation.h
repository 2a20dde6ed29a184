// Launching and activating applications, the privacy permissions the helper depends on, the
// frontmost application, the pointer position and the plain-text clipboard.
#pragma once

#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"

namespace helper {

// "open_app": launches the application (or reopens it, with "activates") and waits for its
// first windows. It waits at most 10 s for the platform to report the launch; the environment
// variable VELTO_CU_LAUNCH_WAIT_MS sets another length (in milliseconds), for tests.
boost::json::object openAppCommand(platform::Desktop& desktop, const Args& args);
boost::json::object permissionsCommand(platform::Desktop& desktop, const Args& args);
boost::json::object frontmostCommand(platform::Desktop& desktop, const Args& args);
boost::json::object cursorPositionCommand(platform::Desktop& desktop, const Args& args);
boost::json::object readClipboardCommand(platform::Desktop& desktop, const Args& args);
boost::json::object writeClipboardCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
