/*
 * Holds the roles that count as text fields and asks the accessibility service to place a caret,
 * turning every error into false so that typeCommand can click instead.
 */
#include "helper/text_fields.h"

namespace helper {

using platform::Point;

const std::unordered_set<std::string_view> textRoles{"AXTextField", "AXTextArea", "AXComboBox",
                                                     "AXSearchField"};

bool placeCaret(platform::AccessibilityService& accessibility, const platform::Element& field,
                Point point) {
  return accessibility.setCaretAtPosition(field, static_cast<float>(point.x),
                                          static_cast<float>(point.y)) ==
         platform::AXError::success;
}

}  // namespace helper
