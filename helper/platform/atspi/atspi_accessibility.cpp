/*
 * Answers accessibility requests by turning them into libatspi calls on the object an element
 * stands for. A typical request takes the library lock, resolves the element with objectOf, deals
 * with submenu elements separately and leaves the rest to the attribute, hit-test or caret
 * helpers. Setting the caret and performing actions go through inBackground, which looks up the
 * process under the lock, releases it and only then involves the window system. The factory at the
 * end connects and probes the bus before it hands out a service, and the service's destructor
 * disconnects.
 */
#include "helper/platform/atspi/atspi_accessibility.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "helper/platform/atspi/atspi_attributes.h"
#include "helper/platform/atspi/atspi_element.h"
#include "helper/platform/atspi/atspi_queries.h"
#include "helper/platform/atspi/atspi_roles.h"
#include "helper/platform/atspi/desktop_switch.h"
#include "helper/platform/atspi/hit_test.h"
#include "helper/platform/atspi/subtree_reader.h"
#include "helper/platform/atspi/text_caret.h"
#include "helper/platform/atspi/window_match.h"
#include "helper/platform/atspi/window_placement.h"
#include "helper/platform/events.h"

namespace platform {

namespace {

using atspi::CallError;
using atspi::Owned;

// No grace period for applications that are starting.
constexpr gint kNoStartupGrace = -1;

// The object an element stands for: its accessible, or the application of its pid (null when
// that process has none on the bus).
Owned<AtspiAccessible> objectOf(const atspi::ElementRef& ref) {
  if (ref.accessible) return atspi::share(ref.accessible.get());
  return atspi::applicationOf(ref.pid);
}

// Action names as the helper knows them, each once, with the index of the first AT-SPI action
// of that name.
struct Action {
  std::string name;
  // Position in the application's own list, not in ours. The two differ once a duplicate is
  // dropped: names A, A, B give entries with index 0 and 2.
  gint index;
};

// An object without the action interface gives an empty list, which is a success. One name that
// cannot be read fails the whole call, so callers never see a partial list.
AXResult<std::vector<Action>> actionsOf(AtspiAccessible* object) {
  std::vector<Action> actions;
  Owned<AtspiAction> action(atspi_accessible_get_action_iface(object));
  if (!action) return actions;
  const auto role = atspi::axRoleOf(object);
  if (!role) return AXError::cannotComplete;
  CallError error;
  const gint count = atspi_action_get_n_actions(action.get(), error.out());
  if (error.failed()) return AXError::cannotComplete;
  for (gint index = 0; index < count; ++index) {
    // The translation depends on the role as well as the name, so two AT-SPI actions may end up
    // with the same helper name; the first one then keeps it.
    auto name = atspi::axActionName(
        atspi::takeString(atspi_action_get_action_name(action.get(), index, error.out())), *role);
    if (error.failed()) return AXError::cannotComplete;
    const bool known = std::any_of(actions.begin(), actions.end(),
                                   [&](const Action& a) { return a.name == name; });
    if (!known) actions.push_back({std::move(name), index});
  }
  return actions;
}

// A finite coordinate in whole pixels; far beyond any screen is as good as the edge of the
// integer range.
gint wholePixel(float coordinate) {
  // Clamping comes first because converting a float outside the range of gint is undefined; 1e9
  // still fits in 32 bits. floor keeps pixels left of or above the origin apart: -0.5 becomes -1,
  // where a plain cast would give 0. NaN passes through the clamp, so callers reject non-finite
  // input beforehand.
  return static_cast<gint>(std::floor(std::clamp<float>(coordinate, -1e9f, 1e9f)));
}

// Runs `act` (which takes the library's lock itself) as an action in the background on the
// process that owns `element`: the desktop's window system, `windows`, keeps that process from
// activating its window meanwhile. Asked unlocked, as it asks the window system.
AXError inBackground(WindowService& windows, const Element& element,
                     const std::function<AXError()>& act) {
  Pid pid = 0;
  {
    // This scope ends before `act` runs, since `act` takes the same lock, and before the window
    // system is asked.
    auto guard = atspi::lock();
    auto object = objectOf(atspi::refOf(element));
    CallError error;
    if (object) pid = static_cast<Pid>(atspi_accessible_get_process_id(object.get(), error.out()));
  }
  // Without an object there is no process to hold back; `act` then runs directly and reports the
  // error itself.
  if (pid == 0) return act();
  // Stands if the window system returns without having run the callback. The callback writes to
  // this local, so it must not run after actInBackground has returned.
  AXError result = AXError::failure;
  windows.actInBackground(pid, [&] { result = act(); });
  return result;
}

}  // namespace

AtspiAccessibility::~AtspiAccessibility() {
  auto guard = atspi::lock();
  atspi_exit();
}

// Makes no bus call: a process that is not on the bus gets an element too, and requests that need
// its object look it up again each time.
Element AtspiAccessibility::applicationElement(Pid pid) {
  return Element(std::make_shared<const atspi::ElementRef>(pid));
}

AXResult<AttributeValue> AtspiAccessibility::copyAttributeValue(const Element& element,
                                                                std::string_view attribute) {
  auto guard = atspi::lock();
  const auto& ref = atspi::refOf(element);
  auto object = objectOf(ref);
  if (!object) return AXError::cannotComplete;
  // A submenu element shares the accessible of the item that owns it, so the flag must be checked
  // before reading; otherwise the owner's attributes would be returned as the menu's.
  if (ref.submenu) return atspi::readSubmenuAttribute(object.get(), attribute);
  return atspi::readAttribute(windows_, object.get(), attribute);
}

AXError AtspiAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                              const AttributeValue& value) {
  auto guard = atspi::lock();
  const auto& ref = atspi::refOf(element);
  auto object = objectOf(ref);
  if (!object) return AXError::cannotComplete;
  if (ref.submenu) return AXError::attributeUnsupported;
  return atspi::writeAttribute(object.get(), attribute, value);
}

// Tries the windows in the order windowsOf gives them; the first showing one that contains the
// point answers. noValue means that none did.
AXResult<Element> AtspiAccessibility::elementAtPosition(const Element& application, float x,
                                                        float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return AXError::illegalArgument;
  auto guard = atspi::lock();
  auto object = objectOf(atspi::refOf(application));
  if (!object) return AXError::cannotComplete;
  for (auto& window : atspi::windowsOf(object.get())) {
    if (!atspi::hasState(window.get(), ATSPI_STATE_SHOWING)) continue;
    Owned<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
    if (!component) continue;
    const auto placement = atspi::placementOf(windows_, window.get());
    // Toolkit coordinates depend on the window's placement, so they are worked out afresh for each
    // window.
    const auto at = placement.toToolkit(Point{x, y});
    const auto px = wholePixel(static_cast<float>(at.x));
    const auto py = wholePixel(static_cast<float>(at.y));
    // Declared inside the loop so that a failed call rules out this window only.
    CallError error;
    if (!atspi_component_contains(component.get(), px, py, ATSPI_COORD_TYPE_SCREEN, error.out()) ||
        error.failed()) {
      continue;
    }
    return atspi::makeElement(atspi::objectAtPoint(std::move(window), px, py, placement));
  }
  return AXError::noValue;
}

AXError AtspiAccessibility::setCaretAtPosition(const Element& element, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return AXError::illegalArgument;
  return inBackground(windows_, element, [&] {
    auto guard = atspi::lock();
    const auto& ref = atspi::refOf(element);
    auto object = objectOf(ref);
    if (!object) return AXError::cannotComplete;
    if (ref.submenu) return AXError::attributeUnsupported;
    const auto at = atspi::placementOf(windows_, object.get()).toToolkit(Point{x, y});
    return atspi::placeCaret(object.get(), wholePixel(static_cast<float>(at.x)),
                             wholePixel(static_cast<float>(at.y)));
  });
}

AXResult<std::vector<std::string>> AtspiAccessibility::copyActionNames(const Element& element) {
  auto guard = atspi::lock();
  const auto& ref = atspi::refOf(element);
  auto object = objectOf(ref);
  if (!object) return AXError::cannotComplete;
  // The menu itself has no actions; going on would list those of its owner.
  if (ref.submenu) return std::vector<std::string>{};
  auto actions = actionsOf(object.get());
  if (!actions.ok()) return actions.error;
  std::vector<std::string> names;
  for (auto& action : *actions.value) names.push_back(std::move(action.name));
  return names;
}

// Tries the bulk reader first, which gets `visit` while the lock is held. The fallback starts
// again at the root, so a false from the bulk reader has to mean that nothing was visited yet, or
// elements would be reported twice.
void AtspiAccessibility::readSubtree(const Element& root, const SubtreeRead& read, int maxElements,
                                     int maxExpandedDepth,
                                     const std::function<bool(const ElementReading&)>& visit) {
  {
    auto guard = atspi::lock();
    const auto& ref = atspi::refOf(root);
    auto object = ref.submenu ? nullptr : objectOf(ref);
    if (object && atspi::readsAtOnce(read) &&
        atspi::readSubtreeAtOnce(windows_, object.get(), read, maxElements, maxExpandedDepth,
                                 visit)) {
      return;
    }
  }
  // Reached with the lock released, as this class's own methods take it themselves.
  AccessibilityService::readSubtree(root, read, maxElements, maxExpandedDepth, visit);
}

AXError AtspiAccessibility::performAction(const Element& element, std::string_view action) {
  return inBackground(windows_, element, [&] {
    auto guard = atspi::lock();
    const auto& ref = atspi::refOf(element);
    auto object = objectOf(ref);
    if (!object) return AXError::cannotComplete;
    if (ref.submenu) return AXError::actionUnsupported;
    // The list is read anew for each action, so the index fits what the application offers now and
    // not an earlier copyActionNames.
    auto actions = actionsOf(object.get());
    if (!actions.ok()) return actions.error;
    const auto chosen = std::find_if(actions.value->begin(), actions.value->end(),
                                     [&](const auto& a) { return a.name == action; });
    if (chosen == actions.value->end()) return AXError::actionUnsupported;
    Owned<AtspiAction> actionInterface(atspi_accessible_get_action_iface(object.get()));
    CallError error;
    if (atspi_action_do_action(actionInterface.get(), chosen->index, error.out())) {
      return AXError::success;
    }
    // A call that did not get through is cannotComplete; an application that answered but declined
    // is failure.
    return error.failed() ? AXError::cannotComplete : AXError::failure;
  });
}

// Finds the number by comparing the process and the frame with the window system's list. Elements
// that are not windows, and failed reads, give nullopt.
std::optional<std::uint32_t> AtspiAccessibility::windowNumber(const Element& windowElement) {
  Pid pid = 0;
  Rect frame;
  {
    auto guard = atspi::lock();
    const auto& ref = atspi::refOf(windowElement);
    if (ref.submenu) return std::nullopt;
    auto object = objectOf(ref);
    if (!object) return std::nullopt;
    const auto role = atspi::roleOf(object.get());
    if (!role || !atspi::isWindowRole(*role)) return std::nullopt;
    CallError error;
    pid = static_cast<Pid>(atspi_accessible_get_process_id(object.get(), error.out()));
    auto extents = atspi::extentsOf(object.get());
    if (error.failed() || !extents.ok()) return std::nullopt;
    frame = *extents.value;
  }
  // The window list belongs to the window system's side of the backend: ask it unlocked.
  const auto windows = windows_.windowList();
  if (!windows) return std::nullopt;
  return atspi::matchWindowNumber(pid, frame, *windows);
}

bool AtspiAccessibility::isProcessTrusted(bool) {
  // The bus has no per-process permission: reaching it is all it takes.
  return true;
}

std::unique_ptr<AccessibilityService> makeAtspiAccessibility(WindowService& windows) {
  // Before connecting, so that applications switching their bridge on are seen at once.
  atspi::switchDesktopAccessibilityOnWhenAsked();
  auto guard = atspi::lock();
  // 0: connected; 1: this process had connected already; anything else: no bus.
  if (atspi_init() > 1) {
    atspi_exit();
    return nullptr;
  }
  // Set before the probe below, so that the probe is bound by this timeout too.
  atspi_set_timeout(atspi::kCallTimeoutMs, kNoStartupGrace);
  Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
  CallError error;
  // The count is dropped; the call is made only to see whether the bus answers.
  if (desktop) atspi_accessible_get_child_count(desktop.get(), error.out());
  if (!desktop || error.failed()) {
    atspi_exit();
    return nullptr;
  }
  // From here the service's destructor closes the connection; the failure paths above have to do
  // it themselves.
  return std::make_unique<AtspiAccessibility>(windows);
}

}  // namespace platform
