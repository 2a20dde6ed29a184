#include "helper/platform/no_accessibility.h"

namespace platform {
namespace {

// An application's element: all there is without the service.
struct ApplicationRef final : Element::Ref {
  explicit ApplicationRef(Pid p) : pid(p) {}
  bool sameElement(const Ref& other) const override {
    const auto* app = dynamic_cast<const ApplicationRef*>(&other);
    return app && app->pid == pid;
  }
  Pid pid;
};

}  // namespace

Element NoAccessibility::applicationElement(Pid pid) {
  return Element(std::make_shared<const ApplicationRef>(pid));
}

AXResult<AttributeValue> NoAccessibility::copyAttributeValue(const Element&, std::string_view) {
  return AXError::apiDisabled;
}

AXError NoAccessibility::setAttributeValue(const Element&, std::string_view,
                                           const AttributeValue&) {
  return AXError::apiDisabled;
}

AXResult<Element> NoAccessibility::elementAtPosition(const Element&, float, float) {
  return AXError::apiDisabled;
}

AXError NoAccessibility::setCaretAtPosition(const Element&, float, float) {
  return AXError::apiDisabled;
}

AXResult<std::vector<std::string>> NoAccessibility::copyActionNames(const Element&) {
  return AXError::apiDisabled;
}

AXError NoAccessibility::performAction(const Element&, std::string_view) {
  return AXError::apiDisabled;
}

std::optional<std::uint32_t> NoAccessibility::windowNumber(const Element&) {
  return std::nullopt;
}

bool NoAccessibility::isProcessTrusted(bool) {
  return false;
}

}  // namespace platform
