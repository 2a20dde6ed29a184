// Elements that take typed text, and their caret.
#pragma once

#include <string_view>
#include <unordered_set>

#include "helper/platform/accessibility.h"

namespace helper {

// Roles of elements that take typed text.
extern const std::unordered_set<std::string_view> textRoles;

// Puts the caret of the text element `field` at `point` through accessibility, without input
// events; false when the service cannot (the caller clicks there instead).
bool placeCaret(platform::AccessibilityService& accessibility, const platform::Element& field,
                platform::Point point);

}  // namespace helper
