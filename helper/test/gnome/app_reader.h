// What an application shows, read from the accessibility bus in the test's own process: the
// checks of the GNOME tests look at the applications this way, not through the helper.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "helper/platform/geometry.h"

namespace helper_test {

// The text of the first element of `pid` with an editable or plain text role (a display, an
// editor); absent when there is none.
std::optional<std::string> shownText(pid_t pid);

// The text selected in the first text element of `pid`; empty when nothing is.
std::string selectedText(pid_t pid);

// The extents of the first button of `pid` named `name`, as the toolkit reports them (relative
// to the window on Wayland); absent when there is none.
std::optional<platform::Rect> buttonExtents(pid_t pid, const std::string& name);

// Replaces the text of the first text element of `pid` through EditableText; false when there is
// none or the application refuses.
bool setShownText(pid_t pid, const std::string& text);

// The current value of the first vertical scroll bar of `pid`; absent when there is none.
std::optional<double> verticalScrollValue(pid_t pid);

}  // namespace helper_test
