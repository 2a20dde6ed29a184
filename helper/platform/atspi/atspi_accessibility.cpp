#include "helper/platform/atspi/atspi_accessibility.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "helper/platform/atspi/application_answers.h"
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

// The object an element stands for (objectOf) within one use of its application
// (application_answers.h); under the library's lock. `get()` is null when there is no such object
// or its application does not answer, so that no call goes out to it.
class ObjectInUse {
 public:
  explicit ObjectInUse(const atspi::ElementRef& ref) : object_(objectOf(ref)) {
    if (object_) use_.emplace(object_.get());
  }

  AtspiAccessible* get() const { return answering() ? object_.get() : nullptr; }
  bool exists() const { return object_ != nullptr; }
  bool answering() const { return use_ && use_->answering(); }

 private:
  Owned<AtspiAccessible> object_;
  std::optional<atspi::ApplicationUse> use_;
};

// Action names as the helper knows them, each once, with the index of the first AT-SPI action
// of that name.
struct Action {
  std::string name;
  gint index;
};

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
  return static_cast<gint>(std::floor(std::clamp<float>(coordinate, -1e9f, 1e9f)));
}

// Runs `act` (which takes the library's lock itself) as an action in the background on the
// process that owns `element`: the desktop's window system, `windows`, keeps that process from
// activating its window meanwhile. Asked unlocked, as it asks the window system.
AXError inBackground(WindowService& windows, const Element& element,
                     const std::function<AXError()>& act) {
  Pid pid = 0;
  {
    auto guard = atspi::lock();
    auto object = objectOf(atspi::refOf(element));
    CallError error;
    if (object) pid = static_cast<Pid>(atspi_accessible_get_process_id(object.get(), error.out()));
  }
  if (pid == 0) return act();
  AXError result = AXError::failure;
  windows.actInBackground(pid, [&] { result = act(); });
  return result;
}

// Talks to the accessibility bus that libatspi finds for this process (through DISPLAY and the
// session bus). libatspi keeps one connection per process: make at most one of these.
class AtspiAccessibility final : public AccessibilityService {
 public:
  explicit AtspiAccessibility(WindowService& windows) : windows_(windows) {}
  AtspiAccessibility(const AtspiAccessibility&) = delete;
  AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

  ~AtspiAccessibility() override {
    auto guard = atspi::lock();
    atspi_exit();
  }

  Element applicationElement(Pid pid) override {
    return Element(std::make_shared<const atspi::ElementRef>(pid));
  }

  AXResult<AttributeValue> copyAttributeValue(const Element& element,
                                              std::string_view attribute) override {
    auto guard = atspi::lock();
    const auto& ref = atspi::refOf(element);
    ObjectInUse object(ref);
    if (!object.get()) return AXError::cannotComplete;
    if (ref.submenu) return atspi::readSubmenuAttribute(object.get(), attribute);
    return atspi::readAttribute(windows_, object.get(), attribute);
  }

  AXError setAttributeValue(const Element& element, std::string_view attribute,
                            const AttributeValue& value) override {
    auto guard = atspi::lock();
    const auto& ref = atspi::refOf(element);
    ObjectInUse object(ref);
    if (!object.get()) return AXError::cannotComplete;
    if (ref.submenu) return AXError::attributeUnsupported;
    return atspi::writeAttribute(object.get(), attribute, value);
  }

  AXResult<Element> elementAtPosition(const Element& application, float x, float y) override {
    if (!std::isfinite(x) || !std::isfinite(y)) return AXError::illegalArgument;
    auto guard = atspi::lock();
    ObjectInUse object(atspi::refOf(application));
    if (!object.get()) return AXError::cannotComplete;
    for (auto& window : atspi::windowsOf(object.get())) {
      if (!atspi::hasState(window.get(), ATSPI_STATE_SHOWING)) continue;
      Owned<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
      if (!component) continue;
      const auto placement = atspi::placementOf(windows_, window.get());
      const auto at = placement.toToolkit(Point{x, y});
      const auto px = wholePixel(static_cast<float>(at.x));
      const auto py = wholePixel(static_cast<float>(at.y));
      CallError error;
      if (!atspi_component_contains(component.get(), px, py, ATSPI_COORD_TYPE_SCREEN,
                                    error.out()) ||
          error.failed()) {
        continue;
      }
      return atspi::makeElement(atspi::objectAtPoint(std::move(window), px, py, placement));
    }
    return AXError::noValue;
  }

  AXError setCaretAtPosition(const Element& element, float x, float y) override {
    if (!std::isfinite(x) || !std::isfinite(y)) return AXError::illegalArgument;
    return inBackground(windows_, element, [&] {
      auto guard = atspi::lock();
      const auto& ref = atspi::refOf(element);
      ObjectInUse object(ref);
      if (!object.get()) return AXError::cannotComplete;
      if (ref.submenu) return AXError::attributeUnsupported;
      const auto at = atspi::placementOf(windows_, object.get()).toToolkit(Point{x, y});
      return atspi::placeCaret(object.get(), wholePixel(static_cast<float>(at.x)),
                               wholePixel(static_cast<float>(at.y)));
    });
  }

  AXResult<std::vector<std::string>> copyActionNames(const Element& element) override {
    auto guard = atspi::lock();
    const auto& ref = atspi::refOf(element);
    ObjectInUse object(ref);
    if (!object.get()) return AXError::cannotComplete;
    if (ref.submenu) return std::vector<std::string>{};
    auto actions = actionsOf(object.get());
    if (!actions.ok()) return actions.error;
    std::vector<std::string> names;
    for (auto& action : *actions.value) names.push_back(std::move(action.name));
    return names;
  }

  void readSubtree(const Element& root, const SubtreeRead& read, int maxElements,
                   int maxExpandedDepth,
                   const std::function<bool(const ElementReading&)>& visit) override {
    {
      auto guard = atspi::lock();
      const auto& ref = atspi::refOf(root);
      std::optional<ObjectInUse> object;
      if (!ref.submenu) object.emplace(ref);
      // An application that does not answer has nothing read, not even the root.
      if (object && object->exists() && !object->answering()) return;
      if (object && object->get() && atspi::readsAtOnce(read) &&
          atspi::readSubtreeAtOnce(windows_, object->get(), read, maxElements, maxExpandedDepth,
                                   visit)) {
        return;
      }
    }
    AccessibilityService::readSubtree(root, read, maxElements, maxExpandedDepth, visit);
  }

  AXError performAction(const Element& element, std::string_view action) override {
    return inBackground(windows_, element, [&] {
      auto guard = atspi::lock();
      const auto& ref = atspi::refOf(element);
      ObjectInUse object(ref);
      if (!object.get()) return AXError::cannotComplete;
      if (ref.submenu) return AXError::actionUnsupported;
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
      return error.failed() ? AXError::cannotComplete : AXError::failure;
    });
  }

  std::optional<std::uint32_t> windowNumber(const Element& windowElement) override {
    Pid pid = 0;
    Rect frame;
    {
      auto guard = atspi::lock();
      const auto& ref = atspi::refOf(windowElement);
      if (ref.submenu) return std::nullopt;
      ObjectInUse object(ref);
      if (!object.get()) return std::nullopt;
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

  // Applications that do not answer are found out as application_answers.h has it.
  bool applicationResponds(Pid pid) override {
    auto guard = atspi::lock();
    return atspi::answers(pid);
  }

  bool isProcessTrusted(bool) override {
    // The bus has no per-process permission: reaching it is all it takes.
    return true;
  }

 private:
  WindowService& windows_;
};

}  // namespace

std::unique_ptr<AccessibilityService> makeAtspiAccessibility(WindowService& windows) {
  // Before connecting, so that applications switching their bridge on are seen at once.
  atspi::switchDesktopAccessibilityOnWhenAsked();
  auto guard = atspi::lock();
  // 0: connected; 1: this process had connected already; anything else: no bus.
  if (atspi_init() > 1) {
    atspi_exit();
    return nullptr;
  }
  atspi_set_timeout(atspi::answerWaitMs(), kNoStartupGrace);
  Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
  CallError error;
  if (desktop) atspi_accessible_get_child_count(desktop.get(), error.out());
  if (!desktop || error.failed()) {
    atspi_exit();
    return nullptr;
  }
  return std::make_unique<AtspiAccessibility>(windows);
}

}  // namespace platform
