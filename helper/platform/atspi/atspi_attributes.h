// Attribute reads and writes of accessible objects, in the helper's attribute names. Callers
// hold the lock of atspi_element.h.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include <string_view>

#include "helper/platform/accessibility.h"
#include "helper/platform/windows.h"

namespace platform::atspi {

AXResult<AttributeValue> readAttribute(WindowService& windows, AtspiAccessible* object,
                                       std::string_view attribute);

// The attributes of the menu that holds the items of a GTK-style menu `owner`.
AXResult<AttributeValue> readSubmenuAttribute(AtspiAccessible* owner, std::string_view attribute);

AXError writeAttribute(AtspiAccessible* object, std::string_view attribute,
                       const AttributeValue& value);

}  // namespace platform::atspi
