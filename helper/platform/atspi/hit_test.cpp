#include "helper/platform/atspi/hit_test.h"

#include "helper/platform/atspi/atspi_queries.h"

namespace platform::atspi {

namespace {

// Both searches go at most this many levels down, and the search through descendants reads at
// most this many objects: an application's tree may be huge or, when broken, cyclic.
constexpr int kMaxHitDepth = 64;
constexpr int kMaxSearched = 2000;

// The toolkit's answer, asked again of each object it gives until it gives nothing deeper.
Owned<AtspiAccessible> toolkitAnswer(Owned<AtspiAccessible> object, gint x, gint y) {
  for (int depth = 0; depth < kMaxHitDepth; ++depth) {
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
  explicit Search(Point at) : point(at) {}
  Point point;
  int budget = kMaxSearched;
  Owned<AtspiAccessible> best;
  int bestDepth = 0;
};

// Toolkits answer at a container whose children's extents do not tile it: GTK gives a
// notebook's page tab the extents of its label (or none, while the tabs are hidden), while the
// page below it fills the notebook. So every showing descendant is looked at, whether or not its
// parent's extents hold the point.
void searchBelow(AtspiAccessible* object, int depth, Search& search) {
  if (depth >= kMaxHitDepth) return;
  auto children = childrenOf(object);
  if (!children.ok()) return;
  for (auto& child : *children.value) {
    if (--search.budget < 0) return;
    if (!hasState(child.get(), ATSPI_STATE_SHOWING)) continue;
    const auto extents = extentsOf(child.get());
    const bool holds = extents.ok() && extents.value->contains(search.point);
    if (holds && depth + 1 >= search.bestDepth) {
      search.best = share(child.get());
      search.bestDepth = depth + 1;
    }
    searchBelow(child.get(), depth + 1, search);
  }
}

}  // namespace

Owned<AtspiAccessible> objectAtPoint(Owned<AtspiAccessible> window, gint x, gint y) {
  auto answer = toolkitAnswer(std::move(window), x, y);
  Search search(Point{static_cast<double>(x), static_cast<double>(y)});
  searchBelow(answer.get(), 0, search);
  return search.best ? std::move(search.best) : std::move(answer);
}

}  // namespace platform::atspi
