#include "helper/platform/atspi/subtree_reader.h"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "helper/platform/atspi/atspi_queries.h"
#include "helper/platform/atspi/atspi_roles.h"
#include "helper/platform/atspi/bus_calls.h"
#include "helper/platform/atspi/window_placement.h"

namespace platform::atspi {

namespace {

// How many elements have their calls in flight together: enough that a batch's three round
// trips vanish beside the application's own work, few enough that a walk that stops early
// (the summary's limit of kept elements) has not asked for much more than it uses.
constexpr std::size_t kElementsAtOnce = 128;

constexpr const char* kAccessible = ATSPI_DBUS_INTERFACE_ACCESSIBLE;
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kValue = ATSPI_DBUS_INTERFACE_VALUE;

// Attributes answered from an element's states and extents alone…
constexpr std::array<std::string_view, 5> kPlacement = {"AXHidden", "AXEnabled", "AXFocused",
                                                        "AXPosition", "AXSize"};
// …and those that need its role, interfaces and texts.
constexpr std::array<std::string_view, 6> kIdentity = {"AXRole",        "AXSubrole", "AXTitle",
                                                       "AXDescription", "AXHelp",    "AXValue"};

bool isIn(std::string_view attribute, const auto& names) {
  return std::find(names.begin(), names.end(), attribute) != names.end();
}

// Where "AXValue" comes from (the order of `valueOf` in atspi_attributes.cpp).
enum class ValueSource { none, checkMark, range, text, current };

// The order of the tests decides between interfaces that one element offers together: with both
// Value and Text, a scroll bar gives `range` while another role that is not checkable gives
// `text`. A checkable role wins over both, even when the element has neither interface.
ValueSource valueSourceOf(AtspiRole role, bool hasValue, bool hasText) {
  if (isCheckable(role)) return ValueSource::checkMark;
  if (hasValue && role == ATSPI_ROLE_SCROLL_BAR) return ValueSource::range;
  if (hasText) return ValueSource::text;
  if (hasValue) return ValueSource::current;
  return ValueSource::none;
}

// One element and the answers about it.
struct Node {
  // A submenu shares this reference with its menu, so `submenu` is what tells the two nodes apart.
  ObjectRef object;  // for a submenu (see atspi_attributes.h): the menu that owns it
  bool submenu = false;
  int depth = 0;
  // Points into `Cache::objects`, which must stay unchanged and alive as long as the node. Null
  // means that the element's own calls have to be sent.
  const CachedObject* cached = nullptr;  // what the application's cache says of it, if anything
  // Where the elements of its window lie; a window just below the application finds its own.
  Placement placement;
  // Set by `childrenOf` for the direct children of an application root, and read by `askPlacement`
  // to replace the inherited placement.
  bool window = false;

  // Placement: states, extents and children.
  std::uint64_t states = 0;  // none when they cannot be read
  // The starting value is also the final one for elements whose GetExtents is refused and for
  // submenus, which are not asked.
  AXResult<Rect> extents = AXError::attributeUnsupported;
  // Absent when the list could not be read, empty when the element is known to have no children.
  std::optional<std::vector<ObjectRef>> children;

  // First wave of the identity: role, interfaces, texts.
  bool identified = false;  // whether the three waves of the identity were asked
  std::optional<AtspiRole> role;
  bool component = false;
  bool action = false;
  bool text = false;
  bool value = false;
  bool editable = false;
  std::optional<std::string> name;
  std::optional<std::string> description;

  // Second wave: what the role and the interfaces call for.
  std::optional<std::int32_t> actionCount;
  // Its role is fetched in the third wave, because the reference has to arrive before a call can
  // be addressed to it.
  std::optional<ObjectRef> parent;  // read for roles that depend on it; absent when null
  bool childTakesText = false;
  ValueSource valueSource = ValueSource::none;
  // For `ValueSource::current` just the last slot is filled; for `range` all three are asked.
  std::array<std::optional<double>, 3> range;  // minimum, maximum, current
  std::optional<std::int32_t> characterCount;

  // Third wave: what those answers call for.
  std::optional<std::vector<std::string>> actionNames;
  std::optional<std::string> textContents;
  std::optional<AtspiRole> parentRole;
};

Node nodeOf(ObjectRef object, bool submenu, int depth) {
  Node node;
  node.object = std::move(object);
  node.submenu = submenu;
  node.depth = depth;
  return node;
}

// The application's cache of the objects it knows (toolkits keep one for AT-SPI clients): one
// call answers the role, interfaces, texts, states and number of children of most of a window's
// elements. Asked anew for every subtree read, so it is as fresh as the calls it spares.
struct Cache {
  std::string bus;
  std::unordered_map<std::string, CachedObject> objects;

  // Paths are unique only within one application, so an object on another bus name must miss even
  // if its path is in the map. The pointer belongs to the map.
  const CachedObject* find(const ObjectRef& object) const {
    if (object.bus != bus) return nullptr;
    const auto found = objects.find(object.path);
    return found == objects.end() ? nullptr : &found->second;
  }
};

// A failed or unreadable answer becomes an empty map: each lookup then misses and the walk goes on
// with separate calls for each element.
Cache askCache(const Route& route, const ObjectRef& root) {
  CallBatch batch(route);
  const auto call =
      batch.call(ObjectRef{root.bus, kCachePath}, ATSPI_DBUS_INTERFACE_CACHE, "GetItems");
  return {root.bus, readCachedObjects(batch.reply(call))
                        .value_or(std::unordered_map<std::string, CachedObject>{})};
}

bool has(const Node& node, AtspiStateType state) {
  const auto bit = static_cast<unsigned>(state);
  return bit < 64 && ((node.states >> bit) & 1) != 0;
}

// States, extents and children of every element; extents are asked of every element, and an
// element without the Component interface refuses the call. Extents and states come out as the
// element's placement has them, windows of the application `pid` having found theirs in the list of
// `windows` (for a toolkit that measures `fromWindow`).
void askPlacement(WindowService& windows, const Route& route, const Cache& cache, bool fromWindow,
                  Pid pid, std::vector<Node>& nodes) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Calls {
    std::size_t states, extents, children;
  };
  CallBatch batch(route);
  std::vector<Calls> calls;
  for (auto& node : nodes) {
    node.cached = cache.find(node.object);
    const bool leaf = node.cached && node.cached->childCount == 0;
    calls.push_back({node.cached ? kNone : batch.call(node.object, kAccessible, "GetState"),
                     node.submenu
                         ? kNone
                         : batch.call(node.object, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents",
                                      static_cast<std::uint32_t>(ATSPI_COORD_TYPE_SCREEN)),
                     leaf ? kNone : batch.call(node.object, kAccessible, "GetChildren")});
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Node& node = nodes[i];
    const Calls& call = calls[i];
    if (call.extents != kNone) {
      if (const auto rect = readRect(batch.reply(call.extents))) {
        node.extents = screenRect(AtspiRect{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]});
      } else if (!batch.refused(call.extents)) {
        node.extents = AXError::cannotComplete;
      }
    }
    if (node.window) node.placement = placementOfWindow(windows, fromWindow, pid, node.extents);
    if (node.extents.ok()) node.extents = node.placement.toScreen(*node.extents.value);
    node.states = node.placement.withStandIns(
        node.cached ? node.cached->states : readStates(batch.reply(call.states)).value_or(0));
    node.children =
        call.children == kNone ? std::vector<ObjectRef>{} : readObjects(batch.reply(call.children));
    if (node.children && node.children->size() > kMaxChildren) node.children->resize(kMaxChildren);
  }
}

// First wave. Cached nodes cost no call here, but still pass through the second loop, where the
// cached data fills the same fields.
void askBasics(const Route& route, const std::vector<Node*>& nodes) {
  struct Calls {
    std::size_t role, interfaces, name, description;
  };
  CallBatch batch(route);
  std::vector<Calls> calls;
  for (const auto* node : nodes) {
    if (node->cached) {
      // Keeps `calls` and `nodes` at matching indexes. The numbers in this entry are 0, which is
      // also the number of the batch's first call, so the loop below has to test `cached` before
      // using them.
      calls.push_back({});
      continue;
    }
    calls.push_back({batch.call(node->object, kAccessible, "GetRole"),
                     batch.call(node->object, kAccessible, "GetInterfaces"),
                     batch.getProperty(node->object, kAccessible, "Name"),
                     batch.getProperty(node->object, kAccessible, "Description")});
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Node& node = *nodes[i];
    const Calls& call = calls[i];
    node.identified = true;
    const CachedObject* cached = node.cached;
    if (auto role = cached ? cached->role : readUint32(batch.reply(call.role))) {
      node.role = static_cast<AtspiRole>(*role);
    }
    // An interface list that cannot be read counts as empty, so every interface flag stays false.
    for (const auto& name :
         cached ? cached->interfaces
                : readStrings(batch.reply(call.interfaces)).value_or(std::vector<std::string>{})) {
      node.component = node.component || name == ATSPI_DBUS_INTERFACE_COMPONENT;
      node.action = node.action || name == ATSPI_DBUS_INTERFACE_ACTION;
      node.text = node.text || name == ATSPI_DBUS_INTERFACE_TEXT;
      node.value = node.value || name == kValue;
      node.editable = node.editable || name == ATSPI_DBUS_INTERFACE_EDITABLE_TEXT;
    }
    // Extents that arrived from an element that does not list Component are discarded, because
    // GetExtents was sent before the interfaces were known.
    if (!node.component) node.extents = AXError::attributeUnsupported;
    node.name = cached ? cached->name : readStringProperty(batch.reply(call.name));
    node.description =
        cached ? cached->description : readStringProperty(batch.reply(call.description));
  }
}

// Second wave, choosing calls by the role and interface flags that `askBasics` stored. An element
// gets just the calls its role and interfaces need, and the default `kNone` marks the rest as not
// sent.
void askByRole(const Route& route, const std::vector<Node*>& nodes) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Calls {
    std::size_t actionCount = kNone, parent = kNone, characterCount = kNone;
    std::array<std::size_t, 3> range = {kNone, kNone, kNone};
    std::vector<std::size_t> childRoles;
  };
  CallBatch batch(route);
  std::vector<Calls> calls(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Node& node = *nodes[i];
    Calls& call = calls[i];
    // Without a role nothing can be chosen, and a submenu's attributes are fixed. Their `Calls`
    // entries stay at the defaults and `valueSource` stays `none`.
    if (node.submenu || !node.role) continue;
    const AtspiRole role = *node.role;
    if (node.action) {
      call.actionCount = batch.getProperty(node.object, ATSPI_DBUS_INTERFACE_ACTION, "NActions");
    }
    if (roleDependsOnParent(role))
      call.parent = batch.getProperty(node.object, kAccessible, "Parent");
    // A combo box that is not editable itself may hold its text field as a child, so the
    // children's roles are asked. One text entry among them is enough to set `childTakesText`.
    if (role == ATSPI_ROLE_COMBO_BOX && !node.editable && node.children) {
      for (const auto& child : *node.children) {
        call.childRoles.push_back(batch.call(child, kAccessible, "GetRole"));
      }
    }
    node.valueSource = valueSourceOf(role, node.value, node.text);
    if (node.valueSource == ValueSource::range) {
      call.range = {batch.getProperty(node.object, kValue, "MinimumValue"),
                    batch.getProperty(node.object, kValue, "MaximumValue"),
                    batch.getProperty(node.object, kValue, "CurrentValue")};
    } else if (node.valueSource == ValueSource::current) {
      call.range[2] = batch.getProperty(node.object, kValue, "CurrentValue");
    } else if (node.valueSource == ValueSource::text) {
      call.characterCount =
          batch.getProperty(node.object, ATSPI_DBUS_INTERFACE_TEXT, "CharacterCount");
    }
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Node& node = *nodes[i];
    const Calls& call = calls[i];
    if (call.actionCount != kNone)
      node.actionCount = readIntProperty(batch.reply(call.actionCount));
    if (call.parent != kNone) {
      // The outer optional is empty when the call failed, the inner one when the parent is the
      // null reference. Both leave `node.parent` absent, and no parent role is asked later.
      if (auto parent = readObjectProperty(batch.reply(call.parent)); parent && *parent) {
        node.parent = std::move(**parent);
      }
    }
    for (const auto childRole : call.childRoles) {
      const auto role = readUint32(batch.reply(childRole));
      node.childTakesText =
          node.childTakesText || (role && isTextEntryRole(static_cast<AtspiRole>(*role)));
    }
    for (std::size_t r = 0; r < call.range.size(); ++r) {
      if (call.range[r] != kNone) node.range[r] = readDoubleProperty(batch.reply(call.range[r]));
    }
    if (call.characterCount != kNone) {
      node.characterCount = readIntProperty(batch.reply(call.characterCount));
    }
  }
}

// Third wave: the action count, character count and parent reference from `askByRole` become the
// arguments or the target of these calls.
void askDetails(const Route& route, const std::vector<Node*>& nodes) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Calls {
    std::vector<std::size_t> actionNames;
    std::size_t text = kNone, parentRole = kNone;
  };
  CallBatch batch(route);
  std::vector<Calls> calls(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Node& node = *nodes[i];
    Calls& call = calls[i];
    // A missing, zero or negative count sends nothing. A count of 3 asks for the names 0, 1 and 2.
    for (std::int32_t index = 0; index < node.actionCount.value_or(0); ++index) {
      call.actionNames.push_back(batch.call(node.object, ATSPI_DBUS_INTERFACE_ACTION, "GetName",
                                            std::vector<std::int32_t>{index}));
    }
    if (node.characterCount) {
      call.text =
          batch.call(node.object, ATSPI_DBUS_INTERFACE_TEXT, "GetText", {0, *node.characterCount});
    }
    if (node.parent) call.parentRole = batch.call(*node.parent, kAccessible, "GetRole");
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Node& node = *nodes[i];
    const Calls& call = calls[i];
    if (node.actionCount) {
      // Created before any name is read, so that a count of zero gives an empty list, not an
      // absent one. A single unreadable name discards the whole list, since a partial one would
      // look complete to `actionsOf`.
      node.actionNames.emplace();
      for (const auto index : call.actionNames) {
        auto name = readString(batch.reply(index));
        if (!name) {
          node.actionNames.reset();
          break;
        }
        node.actionNames->push_back(std::move(*name));
      }
    }
    if (call.text != kNone) node.textContents = readString(batch.reply(call.text));
    if (call.parentRole != kNone) {
      if (auto role = readUint32(batch.reply(call.parentRole))) {
        node.parentRole = static_cast<AtspiRole>(*role);
      }
    }
  }
}

// The three waves of the identity of `nodes`.
void identify(const Route& route, const std::vector<Node*>& nodes) {
  // This is the usual case for a placement-only read in which no element of the group wants
  // details; it avoids opening three batches for nothing.
  if (nodes.empty()) return;
  askBasics(route, nodes);
  askByRole(route, nodes);
  askDetails(route, nodes);
}

// Dereferences the role, so callers check `node.role` first. The context is filled just where the
// role makes use of it; an unknown parent is passed as `ATSPI_ROLE_INVALID`.
std::string_view axRoleName(const Node& node) {
  RoleContext context;
  context.parent = node.parentRole.value_or(ATSPI_ROLE_INVALID);
  if (isTextEntryRole(*node.role)) context.multiLine = has(node, ATSPI_STATE_MULTI_LINE);
  if (*node.role == ATSPI_ROLE_COMBO_BOX) context.editable = node.editable || node.childTakesText;
  return axRole(*node.role, context);
}

// False as long as either role is unknown, which includes nodes that were not identified.
bool listsMenuItems(const Node& node) {
  return node.role == ATSPI_ROLE_MENU && node.parentRole &&
         isMenuWithItems(ATSPI_ROLE_MENU, *node.parentRole);
}

// Values that could not be fetched give `cannotComplete`, while an element without a source of
// values gives `noValue`. A `range` needs all three numbers; `current` needs just the third. The
// role can be dereferenced for a check mark because `valueSource` is set only when the role is
// known.
AXResult<AttributeValue> valueOf(const Node& node) {
  switch (node.valueSource) {
    case ValueSource::checkMark:
      return AttributeValue(
          Number{checkMark(*node.role, has(node, ATSPI_STATE_INDETERMINATE),
                           has(node, ATSPI_STATE_CHECKED), has(node, ATSPI_STATE_PRESSED))});
    case ValueSource::range:
      if (!node.range[0] || !node.range[1] || !node.range[2]) return AXError::cannotComplete;
      return AttributeValue(Number{shareOfRange(*node.range[0], *node.range[1], *node.range[2])});
    case ValueSource::text:
      if (!node.characterCount || !node.textContents) return AXError::cannotComplete;
      return AttributeValue(*node.textContents);
    case ValueSource::current:
      if (!node.range[2]) return AXError::cannotComplete;
      return AttributeValue(Number{*node.range[2]});
    case ValueSource::none:
      break;
  }
  return AXError::noValue;
}

// The order of the tests matters: placement attributes are answered before the role is looked at,
// so they work on nodes that were never identified. Everything below the role test may dereference
// it.
AXResult<AttributeValue> attributeOf(const Node& node, std::string_view attribute) {
  if (node.submenu) {
    if (attribute == "AXRole") return AttributeValue(std::string("AXMenu"));
    if (attribute == "AXEnabled") return AttributeValue(has(node, ATSPI_STATE_ENABLED));
    return AXError::noValue;
  }
  if (attribute == "AXPosition" || attribute == "AXSize") {
    if (!node.extents.ok()) return node.extents.error;
    const Rect& r = *node.extents.value;
    if (attribute == "AXPosition") return AttributeValue(Point{r.x, r.y});
    return AttributeValue(Size{r.width, r.height});
  }
  if (attribute == "AXHidden") return AttributeValue(!has(node, ATSPI_STATE_SHOWING));
  if (attribute == "AXEnabled") return AttributeValue(has(node, ATSPI_STATE_ENABLED));
  if (attribute == "AXFocused") return AttributeValue(has(node, ATSPI_STATE_FOCUSED));
  if (!node.role) return AXError::cannotComplete;
  if (attribute == "AXRole") return AttributeValue(std::string(axRoleName(node)));
  if (attribute == "AXSubrole") {
    const auto subrole = axSubrole(*node.role);
    if (subrole.empty()) return AXError::noValue;
    return AttributeValue(std::string(subrole));
  }
  if (attribute == "AXTitle" || attribute == "AXDescription") {
    const auto& text = attribute == "AXTitle" ? node.name : node.description;
    if (!text) return AXError::cannotComplete;
    return AttributeValue(*text);
  }
  if (attribute == "AXValue") return valueOf(node);
  // "AXHelp" ends here when the role is known: it is accepted in `kIdentity`, so asking for it
  // does not rule out the batched read, but its answer is `attributeUnsupported`.
  return AXError::attributeUnsupported;
}

// The action names, each once (see `copyActionNames`).
AXResult<std::vector<std::string>> actionsOf(const Node& node) {
  std::vector<std::string> names;
  // No Action interface means an empty list, not an error; the error below is for elements that
  // have actions but did not name them.
  if (node.submenu || !node.action) return names;
  if (!node.role || !node.actionNames) return AXError::cannotComplete;
  const auto role = axRoleName(node);
  for (const auto& raw : *node.actionNames) {
    auto name = axActionName(raw, role);
    // Duplicates are judged after translation, so two toolkit names that map to the same action
    // appear once, at the place of the first.
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  return names;
}

// The elements below `node`, in its placement; those of an application are its windows. GTK-style
// menus get their submenu (see atspi_attributes.h).
std::vector<Node> childrenOf(const Node& node, bool application) {
  std::vector<Node> below;
  // The submenu is an extra level made from the same object: a menu at depth 3 gets one submenu at
  // depth 4, and the menu's real children follow at depth 5 when the submenu node takes the other
  // branch.
  if (!node.submenu && listsMenuItems(node)) {
    below.push_back(nodeOf(node.object, true, node.depth + 1));
  } else {
    for (const auto& child : node.children.value_or(std::vector<ObjectRef>{})) {
      below.push_back(nodeOf(child, false, node.depth + 1));
      below.back().window = application;
    }
  }
  // For windows this is provisional; `askPlacement` replaces it once their extents are known.
  for (auto& child : below) child.placement = node.placement;
  return below;
}

}  // namespace

// One attribute outside both lists makes the whole read unsuitable; empty lists pass.
bool readsAtOnce(const SubtreeRead& read) {
  auto readable = [](std::string_view attribute) {
    return isIn(attribute, kPlacement) || isIn(attribute, kIdentity);
  };
  return std::all_of(read.attributes.begin(), read.attributes.end(), readable) &&
         std::all_of(read.detailAttributes.begin(), read.detailAttributes.end(), readable);
}

bool readSubtreeAtOnce(WindowService& windows, AtspiAccessible* root, const SubtreeRead& read,
                       int maxElements, int maxExpandedDepth,
                       const std::function<bool(const ElementReading&)>& visit) {
  const auto* object = reinterpret_cast<const AtspiObject*>(root);
  if (!object->app || !object->app->bus_name || !object->path) return false;
  const bool placementOnly =
      std::all_of(read.attributes.begin(), read.attributes.end(),
                  [](std::string_view attribute) { return isIn(attribute, kPlacement); });
  const Route route = routeOf(root);
  const ObjectRef rootObject{object->app->bus_name, object->path};
  const Cache cache = askCache(route, rootObject);
  const bool application = roleOf(root) == ATSPI_ROLE_APPLICATION;
  const bool fromWindow = application && measuresFromWindow(root);
  CallError error;
  const auto pid =
      fromWindow ? static_cast<Pid>(atspi_accessible_get_process_id(root, error.out())) : 0;
  std::deque<Node> queue;
  queue.push_back(nodeOf(rootObject, false, 0));
  if (!application) queue.back().placement = placementOf(windows, root);
  int visited = 0;
  while (!queue.empty() && visited < maxElements) {
    const auto count =
        std::min({queue.size(), kElementsAtOnce, static_cast<std::size_t>(maxElements - visited)});
    std::vector<Node> batch(std::make_move_iterator(queue.begin()),
                            std::make_move_iterator(queue.begin() + static_cast<long>(count)));
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(count));
    askPlacement(windows, route, cache, fromWindow, pid, batch);
    std::vector<Node*> all;
    for (auto& node : batch) all.push_back(&node);
    if (!placementOnly) identify(route, all);
    std::vector<ElementReading> readings(batch.size());
    std::vector<Node*> detailed;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      readings[i].depth = batch[i].depth;
      for (auto attribute : read.attributes) {
        readings[i].attributes.push_back(attributeOf(batch[i], attribute));
      }
      readings[i].detailed = read.wantsDetails(readings[i]);
      if (readings[i].detailed && !batch[i].identified) detailed.push_back(&batch[i]);
    }
    identify(route, detailed);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const Node& node = batch[i];
      ElementReading& reading = readings[i];
      ++visited;
      if (reading.detailed) {
        for (auto attribute : read.detailAttributes) {
          reading.details.push_back(attributeOf(node, attribute));
        }
        reading.actions = actionsOf(node);
      }
      if (!visit(reading)) return true;
      if (node.depth > maxExpandedDepth) continue;
      for (auto& child : childrenOf(node, application && node.depth == 0)) {
        queue.push_back(std::move(child));
      }
    }
  }
  return true;
}

}  // namespace platform::atspi
