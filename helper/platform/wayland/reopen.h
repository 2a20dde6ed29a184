// open_app on a compositor's desktop, where the compositor lists the running applications and
// desktop entries launch them.
#pragma once

#ifndef VELTO_PLATFORM_WAYLAND
#error "only the Wayland backends (helper_platform_wayland and its users) include it"
#endif

#include <string>

#include "helper/platform/workspace.h"

namespace platform::wayland {

// A running application of `workspace` whose bundle is `bundlePath` is reopened: brought
// forward unless `activates` is false, and `completion` told so at once. Else `launcher` starts
// it from its desktop entry.
void openOrReopen(WorkspaceService& workspace, WorkspaceService& launcher,
                  const std::string& bundlePath, bool activates, OpenCompletion completion);

}  // namespace platform::wayland
