#include "helper/platform/atspi/hit_test.h"

#include "helper/platform/atspi/atspi_queries.h"
#include "helper/platform/atspi/window_placement.h"

namespace platform::atspi {

namespace {

// Both searches go at most this many levels down, and the search through descendants reads at
// most this many objects: an application's tree may be huge or, when broken, cyclic.
constexpr int kMaxHitDepth = 64;
constexpr int kMaxSearched = 2000;
// How far above the answer a text field is looked for: Qt answers the viewport inside its
// editors, one level below the field.
constexpr int kFieldAncestors = 2;

// Text fields end every search: what toolkits put below them (Qt's viewport and scroll bars,
// Chromium's lines of a text area) is the field's own inside, and the field is what takes the
// caret and the text at the point.
bool isTextField(AtspiAccessible* object) {
  switch (roleOf(object).value_or(ATSPI_ROLE_INVALID)) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_EDITBAR:
      return true;
    default:
      return false;
  }
}

// The toolkit's answer, asked again of each object it gives until it gives nothing deeper.
Owned<AtspiAccessible> toolkitAnswer(Owned<AtspiAccessible> object, gint x, gint y) {
  for (int depth = 0; depth < kMaxHitDepth && !isTextField(object.get()); ++depth) {
    Owned<AtspiComponent> component(atspi_accessible_get_component_iface(object.get()));
    if (!component) break;
    CallError error;
    Owned<AtspiAccessible> child(atspi_component_get_accessible_at_point(
        component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, error.out()));
    // Some toolkits answer the object itself where none of its children is at the point.
    if (error.failed() || !child || sameObject(child.get(), object.get())) break;
    object = std::move(child);
  }
  return object;
}

struct Search {
  Search(Point at, const Placement& windowPlacement) : point(at), placement(windowPlacement) {}
  Point point;
  const Placement& placement;
  int budget = kMaxSearched;
  Owned<AtspiAccessible> best;
  int bestDepth = 0;
};

// Toolkits answer at a container whose children's extents do not tile it: GTK gives a
// notebook's page tab the extents of its label (or none, while the tabs are hidden), while the
// page below it fills the notebook. So every showing descendant is looked at, whether or not its
// parent's extents hold the point.
void searchBelow(AtspiAccessible* object, int depth, Search& search) {
  if (depth >= kMaxHitDepth || isTextField(object)) return;
  auto children = childrenOf(object);
  if (!children.ok()) return;
  for (auto& child : *children.value) {
    if (--search.budget < 0) return;
    if (!hasStateOrStandIn(child.get(), ATSPI_STATE_SHOWING, search.placement.relative)) continue;
    const auto extents = extentsOf(child.get());
    const bool holds = extents.ok() && extents.value->contains(search.point);
    if (holds && depth + 1 >= search.bestDepth) {
      search.best = share(child.get());
      search.bestDepth = depth + 1;
    }
    searchBelow(child.get(), depth + 1, search);
  }
}

// The text field that holds `object` as part of its inside, else `object` itself.
Owned<AtspiAccessible> enclosingTextField(Owned<AtspiAccessible> object) {
  auto current = share(object.get());
  for (int level = 0; level < kFieldAncestors; ++level) {
    current = parentOf(current.get());
    if (!current) break;
    if (isTextField(current.get())) return current;
  }
  return object;
}

}  // namespace

Owned<AtspiAccessible> objectAtPoint(Owned<AtspiAccessible> window, gint x, gint y,
                                     const Placement& placement) {
  auto answer = toolkitAnswer(std::move(window), x, y);
  Search search(Point{static_cast<double>(x), static_cast<double>(y)}, placement);
  searchBelow(answer.get(), 0, search);
  return enclosingTextField(search.best ? std::move(search.best) : std::move(answer));
}

}  // namespace platform::atspi
