// Typed reads of the accessibility bus: each wraps one or a few libatspi calls. Callers hold
// the lock of atspi_element.h. A call the application does not answer (in time) gives nothing.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/platform/atspi/atspi_element.h"
#include "helper/platform/geometry.h"

namespace platform::atspi {

// A new reference to `object`.
Owned<AtspiAccessible> share(AtspiAccessible* object);

// The application of the process `pid` among the desktop's applications; null when none.
Owned<AtspiAccessible> applicationOf(Pid pid);

std::optional<AtspiRole> roleOf(AtspiAccessible* object);
// The parent; null at the top or when the application does not answer.
Owned<AtspiAccessible> parentOf(AtspiAccessible* object);
// The children in order, at most `kMaxChildren` of them (lists of many rows could otherwise
// keep a call busy for minutes); cannotComplete when the application does not answer.
constexpr int kMaxChildren = 5000;
AXResult<std::vector<Owned<AtspiAccessible>>> childrenOf(AtspiAccessible* object);
bool hasState(AtspiAccessible* object, AtspiStateType state);
std::optional<std::string> nameOf(AtspiAccessible* object);
std::optional<std::string> descriptionOf(AtspiAccessible* object);

// The helper's role name ("AXButton"…), which for some roles depends on the parent, the
// states or the interfaces.
std::optional<std::string_view> axRoleOf(AtspiAccessible* object);
// A GTK-style menu listing its items as its own children (see `isMenuWithItems`).
bool listsMenuItems(AtspiAccessible* object);

// The extents in screen coordinates (X11 root coordinates). Fails with attributeUnsupported
// without the Component interface, noValue for objects with no place on the screen (GTK places
// them at the smallest integer) and cannotComplete when the application does not answer.
AXResult<Rect> extentsOf(AtspiAccessible* object);
// Extents as the application reported them, checked the same way.
AXResult<Rect> screenRect(const AtspiRect& extents);

// The application's windows: its children with a window role, active ones first.
std::vector<Owned<AtspiAccessible>> windowsOf(AtspiAccessible* application);

// The toolkit of the application that `object` belongs to, as it names itself ("GTK", "Qt"...),
// and its version; absent when the application does not say.
struct Toolkit {
  std::string name;
  std::string version;
};
std::optional<Toolkit> toolkitOf(AtspiAccessible* object);

// A string libatspi handed over, freed here.
std::string takeString(gchar* text);

}  // namespace platform::atspi
