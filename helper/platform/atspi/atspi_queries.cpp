/*
 * Reads properties, relatives and extents of accessibility bus objects through libatspi and turns
 * the results into owned references, optionals or AXResult values. Each read gives its libatspi
 * call an error slot where the call takes one, and turns a failure into an empty or error result,
 * so no half-read value gets out. The broader queries are built from the small ones: the role name
 * combines role, parent, states and children, and both the search by pid and the window list walk
 * the children. Nothing is cached here, so every query asks libatspi again.
 */
#include "helper/platform/atspi/atspi_queries.h"

#include <climits>

#include "helper/platform/atspi/atspi_roles.h"

namespace platform::atspi {

namespace {

// Combo boxes that take typed text: GTK lists the entry as a child, others implement
// EditableText themselves.
bool takesText(AtspiAccessible* comboBox) {
  // The interface check comes first because it can settle the answer without fetching the
  // children.
  if (Owned<AtspiEditableText>(atspi_accessible_get_editable_text_iface(comboBox))) return true;
  auto children = childrenOf(comboBox);
  // Children that cannot be read count as no entry, so the combo box is then treated as not
  // editable.
  if (!children.ok()) return false;
  for (const auto& child : *children.value) {
    const auto role = roleOf(child.get());
    if (role && isTextEntryRole(*role)) return true;
  }
  return false;
}

}  // namespace

// Null becomes an empty string, so callers have to look at the error to tell a failed call from an
// empty text. g_free accepts null.
std::string takeString(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// One error slot serves three calls in turn. That works because each failure returns at once, so
// the slot is still unset when the next call gets it.
std::optional<Toolkit> toolkitOf(AtspiAccessible* object) {
  CallError error;
  // The toolkit is a property of the application object alone.
  Owned<AtspiAccessible> application(atspi_accessible_get_application(object, error.out()));
  if (error.failed() || !application) return std::nullopt;
  Toolkit toolkit;
  toolkit.name = takeString(atspi_accessible_get_toolkit_name(application.get(), error.out()));
  if (error.failed()) return std::nullopt;
  toolkit.version =
      takeString(atspi_accessible_get_toolkit_version(application.get(), error.out()));
  if (error.failed()) return std::nullopt;
  return toolkit;
}

// g_object_ref returns the same pointer with its count raised, and the returned owner gives that
// one reference back. The caller's own reference is untouched.
Owned<AtspiAccessible> share(AtspiAccessible* object) {
  return Owned<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(object)));
}

Owned<AtspiAccessible> applicationOf(Pid pid) {
  // Turning away zero and negative pids here keeps the cast to guint below from making a large
  // process id out of a negative one.
  if (pid <= 0) return nullptr;
  Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  auto applications = childrenOf(desktop.get());
  if (!applications.ok()) return nullptr;
  for (auto& application : *applications.value) {
    CallError error;
    const guint owner = atspi_accessible_get_process_id(application.get(), error.out());
    // An application that fails to tell its process id is passed over, and the search goes on with
    // the next one.
    if (!error.failed() && owner == static_cast<guint>(pid)) return std::move(application);
  }
  return nullptr;
}

std::optional<AtspiRole> roleOf(AtspiAccessible* object) {
  CallError error;
  const AtspiRole role = atspi_accessible_get_role(object, error.out());
  if (error.failed()) return std::nullopt;
  return role;
}

Owned<AtspiAccessible> parentOf(AtspiAccessible* object) {
  CallError error;
  Owned<AtspiAccessible> parent(atspi_accessible_get_parent(object, error.out()));
  if (error.failed()) return nullptr;
  return parent;
}

// One child that fails makes the whole list fail, so callers don't take a partial list for a
// complete one.
AXResult<std::vector<Owned<AtspiAccessible>>> childrenOf(AtspiAccessible* object) {
  CallError error;
  const gint count = atspi_accessible_get_child_count(object, error.out());
  if (error.failed()) return AXError::cannotComplete;
  std::vector<Owned<AtspiAccessible>> children;
  // With a count of 12000 the loop reads indexes 0 to 4999. A zero or negative count gives an
  // empty list, which is a success.
  for (gint index = 0; index < std::min(count, kMaxChildren); ++index) {
    CallError childError;
    Owned<AtspiAccessible> child(
        atspi_accessible_get_child_at_index(object, index, childError.out()));
    if (childError.failed()) return AXError::cannotComplete;
    // A null child without an error is left out, so positions in the result can be lower than the
    // indexes on the bus.
    if (child) children.push_back(std::move(child));
  }
  return children;
}

// False also when no state set came back, so false does not prove that the state is off.
bool hasState(AtspiAccessible* object, AtspiStateType state) {
  Owned<AtspiStateSet> states(atspi_accessible_get_state_set(object));
  return states && atspi_state_set_contains(states.get(), state);
}

std::optional<std::string> nameOf(AtspiAccessible* object) {
  CallError error;
  // The text is taken over before the error check, so it is freed on the failure path too.
  auto name = takeString(atspi_accessible_get_name(object, error.out()));
  if (error.failed()) return std::nullopt;
  return name;
}

std::optional<std::string> descriptionOf(AtspiAccessible* object) {
  CallError error;
  auto description = takeString(atspi_accessible_get_description(object, error.out()));
  if (error.failed()) return std::nullopt;
  return description;
}

// Parent, states and children are asked for only when the role needs them, as each can cost
// further calls. Only a failed read of the object's own role gives nothing; a failed extra read
// leaves its default in the context.
std::optional<std::string_view> axRoleOf(AtspiAccessible* object) {
  const auto role = roleOf(object);
  if (!role) return std::nullopt;
  RoleContext context;
  if (roleDependsOnParent(*role)) {
    if (auto parent = parentOf(object)) {
      context.parent = roleOf(parent.get()).value_or(ATSPI_ROLE_INVALID);
    }
  }
  if (isTextEntryRole(*role)) {
    context.multiLine = hasState(object, ATSPI_STATE_MULTI_LINE);
  }
  if (*role == ATSPI_ROLE_COMBO_BOX) context.editable = takesText(object);
  return axRole(*role, context);
}

bool listsMenuItems(AtspiAccessible* object) {
  // An unread role compares unequal to the menu role, so it ends here as false.
  if (roleOf(object) != ATSPI_ROLE_MENU) return false;
  auto parent = parentOf(object);
  return parent &&
         isMenuWithItems(ATSPI_ROLE_MENU, roleOf(parent.get()).value_or(ATSPI_ROLE_INVALID));
}

AXResult<Rect> extentsOf(AtspiAccessible* object) {
  Owned<AtspiComponent> component(atspi_accessible_get_component_iface(object));
  if (!component) return AXError::attributeUnsupported;
  CallError error;
  AtspiRect* rect =
      atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
  if (error.failed() || !rect) {
    g_free(rect);
    return AXError::cannotComplete;
  }
  // Copied out first, because the rectangle is heap memory from libatspi and is freed on the next
  // line.
  const AtspiRect extents = *rect;
  g_free(rect);
  return screenRect(extents);
}

AXResult<Rect> screenRect(const AtspiRect& extents) {
  // Zero sizes pass: x 10, y 20, width 0, height 0 gives a valid empty rectangle, while a width of
  // -1 gives noValue.
  if (extents.x == INT_MIN || extents.y == INT_MIN || extents.width < 0 || extents.height < 0) {
    return AXError::noValue;
  }
  return Rect{static_cast<double>(extents.x), static_cast<double>(extents.y),
              static_cast<double>(extents.width), static_cast<double>(extents.height)};
}

// Two lists keep the bus order within each group. Children A, B and C with only B active come out
// as B, A, C. Unreadable children give an empty list, the same as an application without windows.
std::vector<Owned<AtspiAccessible>> windowsOf(AtspiAccessible* application) {
  auto children = childrenOf(application);
  std::vector<Owned<AtspiAccessible>> active;
  std::vector<Owned<AtspiAccessible>> others;
  if (!children.ok()) return active;
  for (auto& child : *children.value) {
    const auto role = roleOf(child.get());
    if (!role || !isWindowRole(*role)) continue;
    (hasState(child.get(), ATSPI_STATE_ACTIVE) ? active : others).push_back(std::move(child));
  }
  for (auto& window : others) active.push_back(std::move(window));
  return active;
}

}  // namespace platform::atspi
