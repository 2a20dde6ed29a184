// The accessibility service of a desktop without an accessibility bus (or whose bus cannot be
// reached): nothing is trusted and
// every call fails as for an untrusted process.
#pragma once

#include "helper/platform/accessibility.h"

namespace platform {

class NoAccessibility final : public AccessibilityService {
 public:
  Element applicationElement(Pid pid) override;
  AXResult<AttributeValue> copyAttributeValue(const Element& element,
                                              std::string_view attribute) override;
  AXError setAttributeValue(const Element& element, std::string_view attribute,
                            const AttributeValue& value) override;
  AXResult<Element> elementAtPosition(const Element& application, float x, float y) override;
  AXError setCaretAtPosition(const Element& element, float x, float y) override;
  AXResult<std::vector<std::string>> copyActionNames(const Element& element) override;
  AXError performAction(const Element& element, std::string_view action) override;
  std::optional<std::uint32_t> windowNumber(const Element& windowElement) override;
  bool isProcessTrusted(bool prompt) override;
};

}  // namespace platform
