#include "helper/platform/atspi/atspi_attributes.h"

#include "helper/platform/atspi/atspi_queries.h"
#include "helper/platform/atspi/atspi_roles.h"
#include "helper/platform/atspi/window_match.h"
#include "helper/platform/atspi/window_placement.h"

namespace platform::atspi {

namespace {

// How many elements the searches for the focused element and the menu bar examine at most.
constexpr int kFocusSearchLimit = 5000;
// Counted in levels with the windows as the first, so a menu bar is found at most three levels
// below its window.
constexpr int kMenuBarSearchDepth = 4;

AXResult<AttributeValue> ok(AttributeValue value) {
  return AXResult<AttributeValue>(std::move(value));
}

// Null stands for a failed call; an empty string is a proper value and is passed on.
AXResult<AttributeValue> fromString(std::optional<std::string> text) {
  if (!text) return AXError::cannotComplete;
  return ok(std::move(*text));
}

// Takes over the references of the list, and makes plain elements, not submenus, of them.
AXResult<AttributeValue> elementList(AXResult<std::vector<Owned<AtspiAccessible>>> objects) {
  if (!objects.ok()) return objects.error;
  std::vector<Element> elements;
  for (auto& object : *objects.value) elements.push_back(makeElement(std::move(object), false));
  return ok(std::move(elements));
}

// An object that lists menu items gets one made-up child: itself, flagged as a submenu. For a menu
// File holding Open and Save, the children of File are one AXMenu, and the children of that are
// Open and Save.
AXResult<AttributeValue> children(AtspiAccessible* object) {
  if (listsMenuItems(object)) return ok(std::vector<Element>{makeElement(share(object), true)});
  return elementList(childrenOf(object));
}

// The counterpart of children: an item's parent is the submenu element, whose own parent is the
// menu, so walking up passes the same levels as walking down. An application ends the walk,
// although the bus has a desktop above it.
AXResult<AttributeValue> parent(AtspiAccessible* object, AtspiRole role) {
  if (role == ATSPI_ROLE_APPLICATION) return AXError::noValue;
  auto up = parentOf(object);
  if (!up) return AXError::noValue;
  const bool submenu = listsMenuItems(up.get());
  return ok(makeElement(std::move(up), submenu));
}

// The text of a Text object: all of it, or its first selection.
std::optional<std::string> textOf(AtspiText* text, bool selectionOnly) {
  CallError error;
  gint start = 0;
  // Offsets count characters, so 0 to this count spans the whole text.
  gint end = atspi_text_get_character_count(text, error.out());
  if (error.failed()) return std::nullopt;
  if (selectionOnly) {
    const gint selections = atspi_text_get_n_selections(text, error.out());
    if (error.failed()) return std::nullopt;
    // Nothing selected is an empty string; null would be reported as a failed call.
    if (selections <= 0) return std::string();
    AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
    if (error.failed() || !range) {
      // g_free accepts null, so both ways into this branch are covered.
      g_free(range);
      return std::nullopt;
    }
    start = range->start_offset;
    end = range->end_offset;
    g_free(range);
  }
  auto contents = takeString(atspi_text_get_text(text, start, end, error.out()));
  if (error.failed()) return std::nullopt;
  return contents;
}

struct Range {
  double minimum = 0;
  double maximum = 0;
  double current = 0;
};

// The three calls share one error and each is skipped once an earlier one has failed, so the
// result is a full range or none, never a half-filled one.
std::optional<Range> rangeOf(AtspiValue* value) {
  CallError error;
  Range range;
  range.minimum = atspi_value_get_minimum_value(value, error.out());
  if (!error.failed()) range.maximum = atspi_value_get_maximum_value(value, error.out());
  if (!error.failed()) range.current = atspi_value_get_current_value(value, error.out());
  if (error.failed()) return std::nullopt;
  return range;
}

// The Value of a scroll bar: its own, else that of its first child with one (GTK 4 keeps the
// range as a child of the bar, which itself has none).
Owned<AtspiValue> scrollBarValue(AtspiAccessible* bar) {
  if (Owned<AtspiValue> own{atspi_accessible_get_value_iface(bar)}) return own;
  auto below = childrenOf(bar);
  // Unreadable children count as having no range.
  if (!below.ok()) return nullptr;
  for (auto& child : *below.value) {
    if (Owned<AtspiValue> range{atspi_accessible_get_value_iface(child.get())}) return range;
  }
  return nullptr;
}

// "AXValue": a check mark as 0, 1 or 2 (mixed); a scroll bar's position as a share of its
// range from 0 to 1; a text's contents; a number's current value.
AXResult<AttributeValue> valueOf(AtspiAccessible* object, AtspiRole role) {
  // The order of the cases matters. Checkable roles are answered from their states alone, even if
  // they also have a Value or Text interface.
  if (isCheckable(role)) {
    return ok(Number{checkMark(role, hasState(object, ATSPI_STATE_INDETERMINATE),
                               hasState(object, ATSPI_STATE_CHECKED),
                               hasState(object, ATSPI_STATE_PRESSED))});
  }
  if (role == ATSPI_ROLE_SCROLL_BAR) {
    // A bar without any range falls through to the general cases below instead of failing.
    if (auto bar = scrollBarValue(object)) {
      auto range = rangeOf(bar.get());
      if (!range) return AXError::cannotComplete;
      return ok(Number{shareOfRange(range->minimum, range->maximum, range->current)});
    }
  }
  Owned<AtspiValue> value(atspi_accessible_get_value_iface(object));
  // Text wins over a number: an object with both interfaces, as a spin button may have, reports
  // its contents as a string.
  if (Owned<AtspiText> text{atspi_accessible_get_text_iface(object)}) {
    return fromString(textOf(text.get(), false));
  }
  if (value) {
    CallError error;
    const double current = atspi_value_get_current_value(value.get(), error.out());
    if (error.failed()) return AXError::cannotComplete;
    return ok(Number{current});
  }
  return AXError::noValue;
}

// The first element below `root` (itself included) that has `state`, looked for through the
// Collection interface where the application has it, else depth-first among showing elements
// (in GTK 4: visible ones).
Owned<AtspiAccessible> findWithState(AtspiAccessible* root, AtspiStateType state) {
  if (Owned<AtspiCollection> collection{atspi_accessible_get_collection_iface(root)}) {
    // The array only feeds the state set and is freed once that is built. The rule then asks for
    // the one state and leaves attributes, roles and interfaces open.
    GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    g_array_append_val(wanted, state);
    Owned<AtspiStateSet> states(atspi_state_set_new(wanted));
    g_array_free(wanted, TRUE);
    Owned<AtspiMatchRule> rule(atspi_match_rule_new(
        states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    CallError error;
    // The 1 limits the answer to a single match, the first in canonical order, so the application
    // need not send more.
    GArray* found = atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out());
    Owned<AtspiAccessible> first;
    if (found) {
      // Every match comes with a reference of its own.
      for (guint i = 0; i < found->len; ++i) {
        // Taking each match into an Owned releases those that are not returned; freeing the array
        // alone would leak their references.
        Owned<AtspiAccessible> match(g_array_index(found, AtspiAccessible*, i));
        if (i == 0) first = std::move(match);
      }
      g_array_free(found, TRUE);
    }
    // An answer without matches is final and returns null. Only a failed query goes on to the
    // slower walk.
    if (!error.failed()) return first;
  }
  // Worked out once at the root and used for the whole walk.
  const bool fromWindow = measuresFromWindow(root);
  std::vector<Owned<AtspiAccessible>> stack;
  stack.push_back(share(root));
  for (int examined = 0; !stack.empty() && examined < kFocusSearchLimit; ++examined) {
    auto object = std::move(stack.back());
    stack.pop_back();
    // Tested before the showing check, so an object with the state is found even when it is not
    // showing itself.
    if (hasState(object.get(), state)) return object;
    const auto role = roleOf(object.get());
    // The application is exempt, as otherwise a root without the showing state would end the walk
    // at once. For other objects, not showing cuts off everything below them.
    if (role != ATSPI_ROLE_APPLICATION &&
        !hasStateOrStandIn(object.get(), ATSPI_STATE_SHOWING, fromWindow)) {
      continue;
    }
    auto below = childrenOf(object.get());
    if (!below.ok()) continue;
    // Pushed in reverse because the stack hands out the last one first: children A, B, C go in as
    // C, B, A and A is examined next, with all below it before B.
    for (auto child = below.value->rbegin(); child != below.value->rend(); ++child) {
      stack.push_back(std::move(*child));
    }
  }
  return nullptr;
}

// The first menu bar in the application's windows, breadth first and not deeper than
// `kMenuBarSearchDepth`: menu bars sit near the top of a window.
Owned<AtspiAccessible> findMenuBar(AtspiAccessible* application) {
  std::vector<Owned<AtspiAccessible>> level = windowsOf(application);
  for (int depth = 0; depth < kMenuBarSearchDepth && !level.empty(); ++depth) {
    std::vector<Owned<AtspiAccessible>> next;
    for (auto& object : level) {
      // `object` refers into the vector, so the move is needed to hand its reference over to the
      // caller.
      if (roleOf(object.get()) == ATSPI_ROLE_MENU_BAR) return std::move(object);
      auto below = childrenOf(object.get());
      // An unreadable branch is left out and the rest of the level is still searched.
      if (!below.ok()) continue;
      for (auto& child : *below.value) next.push_back(std::move(child));
    }
    level = std::move(next);
  }
  return nullptr;
}

// Null becomes noValue, which tells a search without a result apart from a failed call. The
// submenu flag follows the same test as in parent.
AXResult<AttributeValue> found(Owned<AtspiAccessible> object) {
  if (!object) return AXError::noValue;
  const bool submenu = listsMenuItems(object.get());
  return ok(makeElement(std::move(object), submenu));
}

// Looks at direct children only and requires the vertical state, unlike ownVerticalScrollBar,
// which goes one level deeper and can judge by shape.
AXResult<AttributeValue> verticalScrollBar(AtspiAccessible* scrollPane) {
  auto below = childrenOf(scrollPane);
  if (!below.ok()) return below.error;
  for (auto& child : *below.value) {
    if (roleOf(child.get()) == ATSPI_ROLE_SCROLL_BAR &&
        hasState(child.get(), ATSPI_STATE_VERTICAL)) {
      return ok(makeElement(std::move(child), false));
    }
  }
  return AXError::noValue;
}

// Views that scroll their own content, with their bars among their descendants (Qt's scroll
// areas: text editors, lists, tables and trees).
bool scrollsItself(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
      return true;
    default:
      return false;
  }
}

// A showing vertical scroll bar: one with the vertical state, or without any orientation state
// (Qt sets none) taller than wide.
bool isShownVerticalBar(AtspiAccessible* object) {
  // The cheap exclusions come first. The size is asked for only when neither orientation state is
  // set: 12 by 300 is then vertical, while 300 by 12 or a square is not.
  if (roleOf(object) != ATSPI_ROLE_SCROLL_BAR ||
      !hasStateOrStandIn(object, ATSPI_STATE_SHOWING, measuresFromWindow(object))) {
    return false;
  }
  if (hasState(object, ATSPI_STATE_VERTICAL)) return true;
  if (hasState(object, ATSPI_STATE_HORIZONTAL)) return false;
  auto extents = extentsOf(object);
  return extents.ok() && extents.value->height > extents.value->width;
}

// The vertical bar of a view that scrolls itself: a child, or a child of a child (Qt holds
// each bar in a container of its own).
AXResult<AttributeValue> ownVerticalScrollBar(AtspiAccessible* view) {
  auto below = childrenOf(view);
  if (!below.ok()) return below.error;
  for (auto& child : *below.value) {
    if (isShownVerticalBar(child.get())) return ok(makeElement(std::move(child), false));
    // A bar that was just turned down is not a container, so its children are not searched.
    if (roleOf(child.get()) == ATSPI_ROLE_SCROLL_BAR) continue;
    auto inner = childrenOf(child.get());
    // One unreadable container is skipped, whereas unreadable children of the view itself are an
    // error.
    if (!inner.ok()) continue;
    for (auto& bar : *inner.value) {
      if (isShownVerticalBar(bar.get())) return ok(makeElement(std::move(bar), false));
    }
  }
  return AXError::noValue;
}

// Whether `object` belongs to a Qt application, whose text offsets and lengths count UTF-16 units.
bool qtCounts(AtspiAccessible* object) {
  const auto toolkit = toolkitOf(object);
  return toolkit && g_ascii_strcasecmp(toolkit->name.c_str(), "qt") == 0;
}

// The UTF-16 units of valid UTF-8 `text`: one per character, two for one beyond the BMP.
gint utf16Length(const std::string& text) {
  gint units = 0;
  for (const gchar* at = text.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
    units += g_utf8_get_char(at) > 0xFFFF ? 2 : 1;
  }
  return units;
}

// Replaces the selection, or inserts at the caret, and puts the caret after the new text.
AXError insertAtCaret(AtspiAccessible* object, const std::string& inserted) {
  Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
  Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
  if (!editable || !text) return AXError::attributeUnsupported;
  CallError error;
  gint position = atspi_text_get_caret_offset(text.get(), error.out());
  if (!error.failed() && position < 0) {
    position = atspi_text_get_character_count(text.get(), error.out());
  }
  bool deleted = true;
  if (!error.failed() && atspi_text_get_n_selections(text.get(), error.out()) > 0) {
    AtspiRange* range = atspi_text_get_selection(text.get(), 0, error.out());
    if (range && !error.failed() && range->start_offset < range->end_offset) {
      position = range->start_offset;
      deleted = atspi_editable_text_delete_text(editable.get(), range->start_offset,
                                                range->end_offset, error.out());
    }
    g_free(range);
  }
  if (error.failed()) return AXError::cannotComplete;
  if (!deleted) return AXError::failure;
  // GTK and Chromium take the length in bytes, Qt in UTF-16 units (and reads that many, past
  // the end of a shorter text); the position and the caret count characters, for Qt UTF-16 units.
  const bool utf16 = qtCounts(object);
  const auto length = utf16 ? utf16Length(inserted) : static_cast<gint>(inserted.size());
  if (!atspi_editable_text_insert_text(editable.get(), position, inserted.c_str(), length,
                                       error.out())) {
    return error.failed() ? AXError::cannotComplete : AXError::failure;
  }
  const auto characters = utf16 ? length
                                : static_cast<gint>(g_utf8_strlen(
                                      inserted.c_str(), static_cast<gssize>(inserted.size())));
  // Some toolkits move the caret themselves or refuse to; the text is in either way.
  CallError caretError;
  atspi_text_set_caret_offset(text.get(), position + characters, caretError.out());
  return AXError::success;
}

// The type of the value picks the interface: a string replaces the entire contents through
// EditableText, a number sets Value, and other types are illegalArgument. An object without the
// interface in question is attributeUnsupported.
AXError writeValue(AtspiAccessible* object, const AttributeValue& value) {
  CallError error;
  if (const auto* text = std::get_if<std::string>(&value)) {
    Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    if (!editable) return AXError::attributeUnsupported;
    if (atspi_editable_text_set_text_contents(editable.get(), text->c_str(), error.out())) {
      return AXError::success;
    }
    return error.failed() ? AXError::cannotComplete : AXError::failure;
  }
  const auto* number = std::get_if<Number>(&value);
  if (!number) return AXError::illegalArgument;
  const bool bar = roleOf(object) == ATSPI_ROLE_SCROLL_BAR;
  // A bar may keep its range in a child, so writing looks for it in the same way as reading does.
  Owned<AtspiValue> target(bar ? scrollBarValue(object)
                               : Owned<AtspiValue>(atspi_accessible_get_value_iface(object)));
  if (!target) return AXError::attributeUnsupported;
  double wanted = number->value;
  if (bar) {
    auto range = rangeOf(target.get());
    if (!range) return AXError::cannotComplete;
    // Turns the share that valueOf reports back into the bar's own units: 0.25 on a range from 10
    // to 210 gives 10 + 0.25 * 200 = 60.
    wanted = range->minimum + wanted * (range->maximum - range->minimum);
  }
  if (atspi_value_set_current_value(target.get(), wanted, error.out())) return AXError::success;
  return error.failed() ? AXError::cannotComplete : AXError::failure;
}

// True when having the state agrees with `present`; passing false would report the absence of the
// state instead.
AXResult<AttributeValue> stateAttribute(AtspiAccessible* object, AtspiStateType state,
                                        bool present) {
  return ok(hasState(object, state) == present);
}

// Whether the window server keeps the accessible window `object` minimized. GTK 4 and Qt 5 set
// no "iconified" state on their minimized windows (GTK 3 does), which would leave such a window
// looking like one on another desktop.
bool minimizedByWindowServer(WindowService& windows, AtspiAccessible* object) {
  CallError error;
  const auto pid = static_cast<Pid>(atspi_accessible_get_process_id(object, error.out()));
  const auto extents = extentsOf(object);
  if (error.failed() || !extents.ok()) return false;
  const auto list = windows.windowList();
  if (!list) return false;
  const auto match = matchWindow(pid, *extents.value, *list);
  if (!match) return false;
  for (const auto& entry : *list) {
    if (entry.number == static_cast<std::int64_t>(match->number)) {
      return entry.minimized.value_or(false);
    }
  }
  return false;
}

}  // namespace

AXResult<AttributeValue> readAttribute(WindowService& windows, AtspiAccessible* object,
                                       std::string_view attribute) {
  const auto role = roleOf(object);
  if (!role) return AXError::cannotComplete;
  const bool application = *role == ATSPI_ROLE_APPLICATION;
  const bool window = isWindowRole(*role);
  if (attribute == "AXRole") {
    auto name = axRoleOf(object);
    if (!name) return AXError::cannotComplete;
    return ok(std::string(*name));
  }
  if (attribute == "AXSubrole") {
    const auto subrole = axSubrole(*role);
    if (subrole.empty()) return AXError::noValue;
    return ok(std::string(subrole));
  }
  if (attribute == "AXTitle") return fromString(nameOf(object));
  if (attribute == "AXDescription") return fromString(descriptionOf(object));
  if (attribute == "AXValue") return valueOf(object, *role);
  if (attribute == "AXSelectedText") {
    Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text) return AXError::attributeUnsupported;
    return fromString(textOf(text.get(), true));
  }
  if (attribute == "AXPosition" || attribute == "AXSize") {
    auto extents = placedExtentsOf(object, placementOf(windows, object));
    if (!extents.ok()) return extents.error;
    const Rect& r = *extents.value;
    if (attribute == "AXPosition") return ok(Point{r.x, r.y});
    return ok(Size{r.width, r.height});
  }
  if (attribute == "AXChildren") return children(object);
  if (attribute == "AXParent") return parent(object, *role);
  if (attribute == "AXHidden" || attribute == "AXEnabled") {
    const auto state = attribute == "AXHidden" ? ATSPI_STATE_SHOWING : ATSPI_STATE_ENABLED;
    return ok(hasStateOrStandIn(object, state, measuresFromWindow(object)) ==
              (attribute == "AXEnabled"));
  }
  if (attribute == "AXFocused") return stateAttribute(object, ATSPI_STATE_FOCUSED, true);
  if (window && attribute == "AXMinimized") {
    return ok(hasState(object, ATSPI_STATE_ICONIFIED) || minimizedByWindowServer(windows, object));
  }
  if (window && attribute == "AXMain") return stateAttribute(object, ATSPI_STATE_ACTIVE, true);
  if (application && attribute == "AXWindows") {
    std::vector<Element> windows;
    for (auto& w : windowsOf(object)) windows.push_back(makeElement(std::move(w), false));
    return ok(std::move(windows));
  }
  if (application && attribute == "AXFocusedUIElement") {
    return found(findWithState(object, ATSPI_STATE_FOCUSED));
  }
  if (application && attribute == "AXMenuBar") return found(findMenuBar(object));
  if (*role == ATSPI_ROLE_SCROLL_PANE && attribute == "AXVerticalScrollBar") {
    return verticalScrollBar(object);
  }
  if (scrollsItself(*role) && attribute == "AXVerticalScrollBar") {
    return ownVerticalScrollBar(object);
  }
  return AXError::attributeUnsupported;
}

AXResult<AttributeValue> readSubmenuAttribute(AtspiAccessible* owner, std::string_view attribute) {
  if (attribute == "AXRole") return ok(std::string("AXMenu"));
  // Goes straight to the owner's real children. Using children() here would return the same
  // submenu again, and a walk down the tree would not end.
  if (attribute == "AXChildren") return elementList(childrenOf(owner));
  if (attribute == "AXParent") return ok(makeElement(share(owner), false));
  if (attribute == "AXEnabled") return stateAttribute(owner, ATSPI_STATE_ENABLED, true);
  // Attributes not listed here are noValue on a submenu, where readAttribute would say
  // attributeUnsupported.
  return AXError::noValue;
}

// Writing AXSelectedText replaces the selection or inserts at the caret, while AXValue replaces
// the whole text. An empty string for AXSelectedText still deletes what is selected.
AXError writeAttribute(AtspiAccessible* object, std::string_view attribute,
                       const AttributeValue& value) {
  if (attribute == "AXValue") return writeValue(object, value);
  if (attribute == "AXSelectedText") {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) return AXError::illegalArgument;
    return insertAtCaret(object, *text);
  }
  return AXError::attributeUnsupported;
}

}  // namespace platform::atspi
