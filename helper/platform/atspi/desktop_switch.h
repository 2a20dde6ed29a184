// The helper's opt-in for applications that started without accessibility: with
// VELTO_ENABLE_DESKTOP_ACCESSIBILITY=1 in its environment, the helper switches accessibility
// on for the running desktop session before it first uses the bus. Never done unasked: the
// desktop's bus launcher stores the switch in the user's settings.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

namespace platform::atspi {

inline constexpr const char* kDesktopSwitchVariable = "VELTO_ENABLE_DESKTOP_ACCESSIBILITY";

// When the variable is "1": sets `IsEnabled` of `org.a11y.Status` (the session bus's
// `org.a11y.Bus`) to true, which toolkits that watch it (Qt, Chromium on its next start) take as
// the desktop's accessibility switch. Failures leave things as they were and report nothing: the
// helper then sees what the applications expose anyway.
void switchDesktopAccessibilityOnWhenAsked();

}  // namespace platform::atspi
