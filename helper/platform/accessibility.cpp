// What every accessibility service shares: element identity, and the plain subtree read of
// one attribute of one element after the other.
#include "helper/platform/accessibility.h"

#include <deque>
#include <utility>

namespace platform {

// Asks the backend, so handles obtained by separate reads can be equal although their Ref objects
// differ.
bool operator==(const Element& a, const Element& b) {
  return a.ref().sameElement(b.ref());
}

void AccessibilityService::readSubtree(const Element& root, const SubtreeRead& read,
                                       int maxElements, int maxExpandedDepth,
                                       const std::function<bool(const ElementReading&)>& visit) {
  std::deque<std::pair<Element, int>> queue;
  queue.emplace_back(root, 0);
  for (int visited = 0; !queue.empty() && visited < maxElements; ++visited) {
    auto [element, depth] = std::move(queue.front());
    queue.pop_front();
    ElementReading reading;
    reading.depth = depth;
    for (auto attribute : read.attributes) {
      reading.attributes.push_back(copyAttributeValue(element, attribute));
    }
    if (read.wantsDetails(reading)) {
      reading.detailed = true;
      for (auto attribute : read.detailAttributes) {
        reading.details.push_back(copyAttributeValue(element, attribute));
      }
      reading.actions = copyActionNames(element);
    }
    // The visitor decides before the children are read, so stopping here costs the application no
    // further request.
    if (!visit(reading)) return;
    // Readings reach one level deeper than the limit: with maxExpandedDepth 0 the root's children
    // are still queued and visited at depth 1, but theirs are not read.
    if (depth > maxExpandedDepth) continue;
    auto children = copyAttributeValue(element, "AXChildren");
    // An element whose children cannot be read is treated as a leaf, and the walk goes on with the
    // rest of the queue.
    if (!children.ok()) continue;
    if (auto* list = std::get_if<std::vector<Element>>(&*children.value)) {
      for (auto& child : *list) queue.emplace_back(std::move(child), depth + 1);
    }
  }
}

}  // namespace platform
