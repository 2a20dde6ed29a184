// What an application launched by the helper gets so that it puts its widgets on the
// accessibility bus: switches that last only for that process, never a setting of the desktop.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <string>
#include <vector>

namespace x11 {

// `environment` ("NAME=value" entries) with the toolkits' accessibility switches set: Qt 5/6,
// GTK 4, Chromium/Electron, Firefox and Java through their variables; variables that switch
// GTK's bridge off are dropped.
std::vector<std::string> accessibleEnvironment(const std::vector<std::string>& environment);

// Whether `program` (a name on PATH or a path) is of the Chromium family (Chromium, Chrome,
// Electron applications): a known browser name, or an executable with Chromium's resource packs
// beside it.
bool isChromiumBased(const std::string& program);

// `args` (a program and its arguments) with the command-line switch Chromium-based programs
// need to expose their pages. Other programs' arguments are returned
// unchanged, since an unknown option makes many of them refuse to start.
std::vector<std::string> accessibleArguments(std::vector<std::string> args);

}  // namespace x11
