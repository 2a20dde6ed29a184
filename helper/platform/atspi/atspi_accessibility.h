// The accessibility service of a Linux desktop: the AT-SPI2 accessibility bus through libatspi.
// Element roles, attributes and actions are translated to the names the helper works with
// (MAPPING.md next to this file has the whole table).
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_ATSPI) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the AT-SPI backend (helper_platform_atspi) and desktops.cpp include this header"
#endif

#include <memory>

#include "helper/platform/accessibility.h"
#include "helper/platform/windows.h"

namespace platform {

// Talks to the accessibility bus that libatspi finds for this process (through DISPLAY and the
// session bus). libatspi keeps one connection per process: make at most one of these.
// `windows` is the desktop's window system: the list that window numbers and the placement of
// windows that measure from their corner come from, and the focus that background actions need.
class AtspiAccessibility final : public AccessibilityService {
 public:
  explicit AtspiAccessibility(WindowService& windows) : windows_(windows) {}
  ~AtspiAccessibility() override;
  AtspiAccessibility(const AtspiAccessibility&) = delete;
  AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

  Element applicationElement(Pid pid) override;
  AXResult<AttributeValue> copyAttributeValue(const Element& element,
                                              std::string_view attribute) override;
  AXError setAttributeValue(const Element& element, std::string_view attribute,
                            const AttributeValue& value) override;
  AXResult<Element> elementAtPosition(const Element& application, float x, float y) override;
  AXError setCaretAtPosition(const Element& element, float x, float y) override;
  AXResult<std::vector<std::string>> copyActionNames(const Element& element) override;
  // Asks for many elements at once (subtree_reader.h).
  void readSubtree(const Element& root, const SubtreeRead& read, int maxElements,
                   int maxExpandedDepth,
                   const std::function<bool(const ElementReading&)>& visit) override;
  AXError performAction(const Element& element, std::string_view action) override;
  std::optional<std::uint32_t> windowNumber(const Element& windowElement) override;
  bool isProcessTrusted(bool prompt) override;

 private:
  WindowService& windows_;
};

// The service, or nullptr when the accessibility bus cannot be reached.
std::unique_ptr<AccessibilityService> makeAtspiAccessibility(WindowService& windows);

}  // namespace platform
