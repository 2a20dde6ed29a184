// The accessibility service of the simulated desktop, over the scene's element trees.
#include "helper/platform/accessibility.h"

#include <thread>

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/sim/utf16.h"

namespace platform {

namespace {

// An element of the simulated desktop: node `node` of the application with `pid`.
struct SimElementRef final : Element::Ref {
  SimElementRef(Pid p, int n) : pid(p), node(n) {}
  bool sameElement(const Ref& other) const override {
    // The pointer form of the cast gives null for a reference of another class, which then counts
    // as a different element instead of raising.
    const auto* sim = dynamic_cast<const SimElementRef*>(&other);
    return sim && sim->pid == pid && sim->node == node;
  }
  Pid pid = 0;
  int node = 0;
};

// Elements reaching this backend were all made by it.
const SimElementRef& refOf(const Element& element) {
  return static_cast<const SimElementRef&>(element.ref());
}

using sim::App;
using sim::ElementNode;

// Neither the pid nor the node is checked here; a pid that matches no running application shows up
// as an error once the element is used through `access`.
Element makeElement(Pid pid, int node) {
  return Element(std::make_shared<const SimElementRef>(pid, node));
}

// Runs `op(app, node)` for `element` the way the service would reach its application: after
// the element's delay, failing when the process is gone, unresponsive or not permitted.
template <class Result, class Op>
Result access(const Element& element, Op op) {
  const auto& ref = refOf(element);
  struct Gate {
    AXError error = AXError::success;
    int delayMs = 0;
  };
  // This first visit only decides the outcome and copies the delay out, so no pointer into the
  // scene is held during the wait. Permission is tested before the process, so without it even a
  // dead pid gives `apiDisabled`.
  auto gate = sim::Desktop::with([&](sim::Scene& scene) {
    if (!scene.accessibilityTrusted) return Gate{AXError::apiDisabled};
    App* app = sim::findApp(scene, ref.pid);
    if (!app || !sim::isRunning(*app, sim::Clock::now())) return Gate{AXError::cannotComplete};
    const ElementNode& node = app->nodes.at(ref.node);
    return Gate{node.unresponsive ? AXError::cannotComplete : AXError::success, node.delayMs};
  });
  // The wait lies between the two visits to the scene, and precedes the error return: an
  // unresponsive node with a delay of 200 takes 200 ms and then fails with `cannotComplete`.
  if (gate.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gate.delayMs));
  if (gate.error != AXError::success) return Result(gate.error);
  // The application is looked up afresh because the scene may have changed during the wait.
  return sim::Desktop::with([&](sim::Scene& scene) {
    App& app = *sim::findApp(scene, ref.pid);
    return op(app, ref.node);
  });
}

AXResult<AttributeValue> ok(AttributeValue value) {
  return AXResult<AttributeValue>(std::move(value));
}

// A scene can store a `ReadError` in place of a value, which makes reading that one attribute fail
// with the stored code; every other kind is passed on as a successful value.
AXResult<AttributeValue> fromRaw(const sim::RawValue& raw) {
  return std::visit(
      [](const auto& v) -> AXResult<AttributeValue> {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, sim::ReadError>) {
          return v.error;
        } else {
          return ok(v);
        }
      },
      raw);
}

std::vector<Element> elements(Pid pid, const std::vector<int>& nodes) {
  std::vector<Element> out;
  for (int n : nodes) out.push_back(makeElement(pid, n));
  return out;
}

// Depth-first search with the parent tested before its children: if several nodes are marked
// focused, the first in tree order wins.
std::optional<int> focusedNode(const App& app, int node) {
  if (app.nodes[node].focused) return node;
  for (int child : app.nodes[node].children) {
    if (auto found = focusedNode(app, child)) return found;
  }
  return std::nullopt;
}

// The attributes every element derives from the tree rather than the scene's raw values.
AXResult<AttributeValue> derived(const App& app, int index, std::string_view attribute) {
  const ElementNode& node = app.nodes[index];
  Pid pid = app.info.pid;
  // A node without children gives a successful empty list, not `noValue`.
  if (attribute == "AXChildren") return ok(elements(pid, node.children));
  if (attribute == "AXParent") {
    // A negative parent index marks a node with no parent.
    if (node.parent < 0) return AXError::noValue;
    return ok(makeElement(pid, node.parent));
  }
  if (attribute == "AXVerticalScrollBar" && node.verticalScrollBar) {
    return ok(makeElement(pid, *node.verticalScrollBar));
  }
  // Node 0 is the application element, so the window list, menu bar and focus are answered only
  // there. Without a menu bar or a focused node the request falls through to `noValue`.
  if (index == 0 && attribute == "AXWindows") return ok(elements(pid, app.windows));
  if (index == 0 && attribute == "AXMenuBar" && app.menuBar) {
    return ok(makeElement(pid, *app.menuBar));
  }
  if (index == 0 && attribute == "AXFocusedUIElement") {
    if (auto focused = focusedNode(app, 0)) return ok(makeElement(pid, *focused));
  }
  return AXError::noValue;
}

// Both attributes must be present and of the right kinds; a missing one, or one holding a
// `ReadError`, leaves the element without a frame, so it cannot be hit itself.
std::optional<Rect> frameOf(const ElementNode& node) {
  auto p = node.attributes.find("AXPosition");
  auto s = node.attributes.find("AXSize");
  if (p == node.attributes.end() || s == node.attributes.end()) return std::nullopt;
  const auto* point = std::get_if<Point>(&p->second);
  const auto* size = std::get_if<Size>(&s->second);
  if (!point || !size) return std::nullopt;
  return Rect{point->x, point->y, size->width, size->height};
}

bool isHidden(const ElementNode& node) {
  auto h = node.attributes.find("AXHidden");
  if (h == node.attributes.end()) return false;
  const bool* b = std::get_if<bool>(&h->second);
  return b && *b;
}

// The deepest visible element below `index` whose frame holds `p`; later siblings lie on top.
void hitTest(const App& app, int index, Point p, int depth, int& best, int& bestDepth) {
  const ElementNode& node = app.nodes[index];
  // Hiding a node prunes its whole subtree, whereas a missing frame or a miss does not: children
  // are still tried, since they may extend beyond their parent.
  if (isHidden(node)) return;
  auto frame = frameOf(node);
  // The `>=` lets a later sibling at the same depth replace an earlier one, but depth outranks
  // order: a match at depth 2 under the first sibling survives a match at depth 1 on the second.
  if (frame && frame->contains(p) && depth >= bestDepth) {
    best = index;
    bestDepth = depth;
  }
  for (int child : node.children) hitTest(app, child, p, depth + 1, best, bestDepth);
}

// Numbers and other non-text values count as empty text, so inserting at the selection of a node
// with a numeric value replaces the number with the inserted text.
std::string valueText(const ElementNode& node) {
  auto v = node.attributes.find("AXValue");
  if (v == node.attributes.end()) return "";
  if (const auto* s = std::get_if<std::string>(&v->second)) return *s;
  if (const auto* a = std::get_if<AttributedString>(&v->second)) return a->text;
  return "";
}

// Only text and numbers are logged as themselves; other kinds, booleans included, appear as null.
boost::json::value logValue(const AttributeValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return boost::json::value(*s);
  if (const auto* n = std::get_if<Number>(&value)) return n->value;
  return nullptr;
}

boost::json::value logId(const ElementNode& node) {
  if (node.id.empty()) return nullptr;
  return boost::json::value(node.id);
}

AXError writeAttribute(App& app, int index, std::string_view attribute,
                       const AttributeValue& value) {
  ElementNode& node = app.nodes[index];
  const auto* text = std::get_if<std::string>(&value);
  const auto* number = std::get_if<Number>(&value);
  if (attribute == "AXSelectedText") {
    if (!text) return AXError::illegalArgument;
    // Success is reported although nothing changes, so only reading the value back reveals that
    // the text was not taken.
    if (node.ignoresSelectedText) return AXError::success;
    // Selection offsets count UTF-16 units, so the edit is done in that form; a character outside
    // the basic plane takes two units.
    auto current = sim::toUtf16(valueText(node));
    // The location is clamped first so that the subtraction for the length cannot wrap. With
    // "hello", location 1 and length 3, inserting "XY" gives "hXYo" and leaves the caret at 1 + 2
    // = 3.
    auto location = std::min(node.selectionLocation, current.size());
    auto length = std::min(node.selectionLength, current.size() - location);
    auto inserted = sim::toUtf16(*text);
    current.replace(location, length, inserted);
    node.attributes["AXValue"] = sim::toUtf8(current);
    node.selectionLocation = location + inserted.size();
    node.selectionLength = 0;
    return AXError::success;
  }
  if (attribute == "AXValue") {
    if (node.valueWriteFails) return AXError::failure;
    if (text) {
      node.attributes["AXValue"] = *text;
    } else if (number) {
      node.attributes["AXValue"] = *number;
    } else {
      return AXError::illegalArgument;
    }
    // The clamp in the selected-text branch turns this into the end of the text, so an insertion
    // after a whole-value write appends.
    node.selectionLocation = SIZE_MAX;
    node.selectionLength = 0;
    return AXError::success;
  }
  // Other attributes can be written only if the node already holds them raw; derived ones such as
  // "AXParent" are otherwise unsupported. The new value may differ in kind from the old, and it
  // replaces a stored `ReadError` too.
  auto existing = node.attributes.find(attribute);
  if (existing == node.attributes.end()) return AXError::attributeUnsupported;
  if (text) {
    existing->second = *text;
  } else if (number) {
    existing->second = *number;
  } else if (const auto* b = std::get_if<bool>(&value)) {
    existing->second = *b;
  } else {
    return AXError::illegalArgument;
  }
  return AXError::success;
}

}  // namespace

Element SimulatedAccessibility::applicationElement(Pid pid) {
  return makeElement(pid, 0);
}

AXResult<AttributeValue> SimulatedAccessibility::copyAttributeValue(const Element& element,
                                                                    std::string_view attribute) {
  return access<AXResult<AttributeValue>>(element, [&](App& app, int index) {
    const ElementNode& node = app.nodes[index];
    // Raw values come first, so a scene can override a derived attribute or make it fail.
    if (auto raw = node.attributes.find(attribute); raw != node.attributes.end()) {
      return fromRaw(raw->second);
    }
    return derived(app, index, attribute);
  });
}

AXError SimulatedAccessibility::setAttributeValue(const Element& element,
                                                  std::string_view attribute,
                                                  const AttributeValue& value) {
  auto error = access<AXError>(
      element, [&](App& app, int index) { return writeAttribute(app, index, attribute, value); });
  // The record is made after the attempt and for failures too. The element is looked up again here
  // because a refused access never reaches the write callback.
  sim::Desktop::with([&](sim::Scene& scene) {
    const App* app = sim::findApp(scene, refOf(element).pid);
    boost::json::value id = app ? logId(app->nodes.at(refOf(element).node)) : nullptr;
    sim::logRecord("write", {{"pid", refOf(element).pid},
                             {"element", id},
                             {"attribute", attribute},
                             {"value", logValue(value)},
                             {"ok", error == AXError::success}});
    return 0;
  });
  return error;
}

AXResult<Element> SimulatedAccessibility::elementAtPosition(const Element& application, float x,
                                                            float y) {
  return access<AXResult<Element>>(application, [&](App& app, int) -> AXResult<Element> {
    Point p{x, y};
    // Windows are tried in list order and the first visible one holding the point decides. Later
    // windows are not searched, and the window itself is the answer when nothing inside it
    // matches.
    for (int window : app.windows) {
      auto frame = frameOf(app.nodes[window]);
      if (isHidden(app.nodes[window]) || !frame || !frame->contains(p)) continue;
      int best = window;
      int bestDepth = 0;
      hitTest(app, window, p, 0, best, bestDepth);
      return makeElement(app.info.pid, best);
    }
    return AXError::noValue;
  });
}

AXResult<std::vector<std::string>> SimulatedAccessibility::copyActionNames(const Element& element) {
  return access<AXResult<std::vector<std::string>>>(element, [](App& app, int index) {
    return AXResult<std::vector<std::string>>(app.nodes[index].actions);
  });
}

AXError SimulatedAccessibility::setCaretAtPosition(const Element&, float, float) {
  // Scene elements carry no character positions: callers place the caret with a click.
  return AXError::attributeUnsupported;
}

AXError SimulatedAccessibility::performAction(const Element& element, std::string_view action) {
  boost::json::value id = nullptr;
  // The callback fills in `id`, so a call refused before reaching the node is logged with a null
  // element. Success changes nothing in the scene; the log record is the only effect.
  auto error = access<AXError>(element, [&](App& app, int index) {
    const ElementNode& node = app.nodes[index];
    id = logId(node);
    auto has = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), action) != list.end();
    };
    // Support is tested first: an action listed only as failing is still reported as unsupported.
    if (!has(node.actions)) return AXError::actionUnsupported;
    if (has(node.failingActions)) return node.actionError;
    return AXError::success;
  });
  sim::logRecord("action", {{"pid", refOf(element).pid},
                            {"element", id},
                            {"action", action},
                            {"ok", error == AXError::success}});
  return error;
}

std::optional<std::uint32_t> SimulatedAccessibility::windowNumber(const Element& windowElement) {
  // This bypasses `access`, so the number is available without permission, without delay and for
  // an application that is not running.
  return sim::Desktop::with([&](sim::Scene& scene) -> std::optional<std::uint32_t> {
    const App* app = sim::findApp(scene, refOf(windowElement).pid);
    if (!app) return std::nullopt;
    return app->nodes.at(refOf(windowElement).node).windowNumber;
  });
}

bool SimulatedAccessibility::isProcessTrusted(bool prompt) {
  // Prompting only leaves a record; the answer stays whatever the scene says.
  if (prompt) sim::logRecord("prompt", {{"service", "accessibility"}});
  return sim::Desktop::with([](sim::Scene& scene) { return scene.accessibilityTrusted; });
}

}  // namespace platform
