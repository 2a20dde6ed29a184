/*
 * Finds menu items by title in an application's accessibility tree and either lists them or
 * presses one. menuCommand checks the arguments, finds the process and its menu bar, then hands
 * over to listMenu or pressMenuItem. Both go down the tree in pairs of steps: childTitled picks a
 * title among the children, and submenu finds the AXMenu element below it that holds the next
 * items. Nothing is cached between calls, and failures leave as HelperError with a code and a
 * message.
 */
#include "helper/menu.h"

#include <optional>
#include <string>
#include <vector>

#include "helper/apps.h"
#include "helper/ax.h"
#include "helper/platform/accessibility.h"
#include "helper/protocol/helper_error.h"
#include "helper/unicode.h"

namespace helper {
namespace {

using platform::Element;

// Searches on from the place of the last removal, so "......" loses both its groups of three dots.
// `part` must not be empty: an empty one is found at once every time and the loop would not end.
void removeAll(std::string& text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

// Titles compare without case, surrounding spaces and tabs, or ellipses: "Save As…",
// "save as..." and " Save As " are one title.
std::string normalisedTitle(std::string title) {
  // Ellipses go before the trimming, because removing one can bare a space: "Save As …" becomes
  // "Save As ", then "Save As", then "save as".
  removeAll(title, "\u2026");
  removeAll(title, "...");
  return lowercased(trimSpacesAndTabs(title));
}

// A title that cannot be read counts as empty, so itemsResult leaves it out just as it does a
// separator.
std::string title(platform::AccessibilityService& accessibility, const Element& element) {
  return axString(accessibility, element, "AXTitle").value_or("");
}

// The titles of `element`'s children, in order; separators have empty titles.
std::vector<std::string> titles(platform::AccessibilityService& accessibility,
                                const Element& element) {
  std::vector<std::string> out;
  for (const auto& child : axChildren(accessibility, element))
    out.push_back(title(accessibility, child));
  return out;
}

// The first child that is a menu: the items below a menu title or a submenu item.
std::optional<Element> submenu(platform::AccessibilityService& accessibility,
                               const Element& element) {
  for (const auto& child : axChildren(accessibility, element)) {
    if (axString(accessibility, child, "AXRole") == "AXMenu") return child;
  }
  return std::nullopt;
}

// When several children have the same normalised title, the first one wins.
std::optional<Element> childTitled(platform::AccessibilityService& accessibility,
                                   const Element& parent, std::string_view name) {
  const auto wanted = normalisedTitle(std::string(name));
  for (const auto& child : axChildren(accessibility, parent)) {
    if (normalisedTitle(title(accessibility, child)) == wanted) return child;
  }
  return std::nullopt;
}

boost::json::object itemsResult(const std::vector<std::string>& allTitles) {
  boost::json::array items;
  for (const auto& t : allTitles) {
    if (!t.empty()) items.emplace_back(t);
  }
  return {{"items", std::move(items)}};
}

// Joins the first `count` parts, which must not exceed the size of `parts`. For File, Export, PDF
// and a count of 2 it gives "File > Export"; a count of 0 gives an empty string.
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += " > ";
    out += parts[i];
  }
  return out;
}

// The "path" argument: a non-empty array of strings.
std::optional<std::vector<std::string>> menuPath(const Args& args) {
  const auto* value = args.if_contains("path");
  // Refusing an empty array matters to pressMenuItem, whose loop would not run at all and which
  // would then report a press that never happened.
  if (!value || !value->is_array() || value->get_array().empty()) return std::nullopt;
  std::vector<std::string> path;
  for (const auto& element : value->get_array()) {
    // One element of another kind rejects the whole path, so a shortened path never gets pressed.
    if (!element.is_string()) return std::nullopt;
    path.emplace_back(element.get_string());
  }
  return path;
}

std::optional<Element> menuBar(platform::AccessibilityService& accessibility, std::int32_t pid) {
  const auto bar =
      accessibility.copyAttributeValue(accessibility.applicationElement(pid), "AXMenuBar");
  if (!bar.ok()) return std::nullopt;
  if (const auto* element = std::get_if<Element>(&*bar.value)) return *element;
  return std::nullopt;
}

boost::json::object listMenu(platform::AccessibilityService& accessibility, const Element& bar,
                             const boost::json::value& list) {
  if (!list.is_string()) return itemsResult(titles(accessibility, bar));
  const std::string name(list.get_string());
  const auto menu = childTitled(accessibility, bar, name);
  if (!menu) throw HelperError("menu_item_not_found", "no top-level menu titled '" + name + "'");
  const auto items = submenu(accessibility, *menu);
  // A top-level title without a menu below it gives an empty list, not an error.
  return itemsResult(items ? titles(accessibility, *items) : std::vector<std::string>{});
}

boost::json::object pressMenuItem(platform::AccessibilityService& accessibility, const Element& bar,
                                  const std::vector<std::string>& path) {
  Element current = bar;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto& name = path[i];
    const auto item = childTitled(accessibility, current, name);
    if (!item) {
      throw HelperError("menu_item_not_found",
                        "menu item '" + name + "' not found under " + joined(path, i));
    }
    // Titles before the last one are only stepped through, never pressed; `current` moves to the
    // menu element, whose children are the next candidates.
    if (i + 1 < path.size()) {
      const auto next = submenu(accessibility, *item);
      if (!next) throw HelperError("path_ends_at_submenu", "'" + name + "' has no submenu");
      current = *next;
      continue;
    }
    // Only the item to be pressed is checked for being enabled, not the titles on the way to it.
    if (axBool(accessibility, *item, "AXEnabled") == false) {
      throw HelperError("menu_item_disabled", "menu item '" + name + "' is disabled");
    }
    const auto error = accessibility.performAction(*item, "AXPress");
    if (error != platform::AXError::success) {
      throw HelperError("ax_error", "AXPress on menu item failed (AXError " +
                                        std::to_string(static_cast<std::int32_t>(error)) + ")");
    }
  }
  return {{"path", "ax"},
          {"op", "AXPress menu item"},
          {"item", joined(path, path.size())},
          {"unverified", false}};
}

}  // namespace

boost::json::object menuCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  if (!bundleId) throw HelperError("bad_args", "bundleId required");
  const auto pids = runningPids(desktop, *bundleId);
  if (pids.empty()) throw HelperError("app_not_running", *bundleId + " is not running");
  const auto bar = menuBar(desktop.accessibility(), pids.front());
  // Comes before the test of `bar`, so that an application that does not answer is not reported as
  // one without a menu bar.
  requireResponding(desktop.accessibility(), *bundleId, pids.front());
  if (!bar) {
    throw HelperError("menu_unavailable", "app exposes no menu bar via accessibility");
  }
  // `list` wins when both arguments are given. if_contains returns a pointer for a null value too,
  // so {"list": null} lists the top-level menus.
  if (const auto* list = args.if_contains("list"))
    return listMenu(desktop.accessibility(), *bar, *list);
  const auto path = menuPath(args);
  if (!path) throw HelperError("bad_args", "path[] or list required");
  return pressMenuItem(desktop.accessibility(), *bar, *path);
}

}  // namespace helper
