/*
 * Carries out a click on a target inside a window, preferring accessibility actions to posted
 * mouse events. From the target's element it climbs through the parents until one can be pressed,
 * takes a caret or presents a menu, which is refused. If none settles the matter, a raw click at
 * the target's point is the last resort, provided there is a point and the caller allows it. The
 * reply names the route taken and marks as unverified whatever no accessibility call confirmed.
 */
#include "helper/click.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "helper/ax.h"
#include "helper/background_input.h"
#include "helper/protocol/helper_error.h"
#include "helper/targets.h"
#include "helper/text_fields.h"
#include "helper/windows.h"

namespace helper {
namespace {

using platform::Element;

// Walks at most this many elements: the target's own and five ancestors.
constexpr int kWalkLength = 6;
// More clicks than this would keep the helper busy for no purpose a user could have.
constexpr double kMaxCount = 100;

// Defaults to 1 and drops the fraction before the check, so 2.9 means 2 and 100.9 still passes as
// 100. The check comes before the cast because converting a NaN or a value out of range to an
// integer is undefined.
std::int64_t countArg(const Args& args) {
  const double count = std::trunc(num(args, "count").value_or(1));
  // NaN fails both comparisons; the lower bound is the smallest signed 64-bit integer.
  if (!(count >= -9223372036854775808.0 && count <= kMaxCount)) {
    throw HelperError("bad_args", "count must be a finite number of clicks, at most 100");
  }
  return static_cast<std::int64_t>(count);
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Pop-up and menu buttons open a menu, which cannot be driven in the background.
bool presentsMenu(platform::AccessibilityService& accessibility, const Element& element,
                  const std::string& role) {
  if (role == "AXPopUpButton" || role == "AXMenuButton") return true;
  // A plain button counts only if its subrole contains "Menu", with that capital; a missing
  // subrole reads as empty and does not match.
  return role == "AXButton" &&
         axString(accessibility, element, "AXSubrole").value_or("").find("Menu") !=
             std::string::npos;
}

// Title and ancestry are read while the reply is built, after the click, so they show the element
// as the click left it. Without an element both are empty.
boost::json::object outcome(platform::AccessibilityService& accessibility, std::string_view path,
                            std::string_view op, std::string_view role,
                            const std::optional<Element>& element, bool unverified) {
  return {{"path", path},
          {"op", op},
          {"role", role},
          {"title", element ? elementLabel(accessibility, *element).title : ""},
          {"ancestry", element ? ancestry(accessibility, *element, kWalkLength) : ""},
          {"unverified", unverified}};
}

}  // namespace

boost::json::object clickCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  if (!bundleId) throw HelperError("bad_args", "bundleId required");
  const auto [window, scale, target] = openTarget(desktop, *bundleId, args);

  const std::string button = str(args, "button").value_or("left");
  const std::int64_t count = countArg(args);
  const bool allowRaw = boolean(args, "allow_raw").value_or(true);

  std::optional<Element> current = target.element;
  // Without an element the loop is skipped and only the raw click remains.
  for (int examined = 1; current; ++examined) {
    const std::string role = axString(desktop.accessibility(), *current, "AXRole").value_or("?");
    const auto actions = axActions(desktop.accessibility(), *current);
    // An accessibility action carries neither a button nor a click count, so right clicks and
    // double clicks must take the raw route.
    const bool canPress = button == "left" && count == 1 &&
                          (contains(actions, "AXPress") || contains(actions, "AXOpen"));
    // Checked before pressing, since such a control may well offer AXPress. It applies to
    // ancestors too, so a label inside a pop-up button is refused like the button itself.
    if (presentsMenu(desktop.accessibility(), *current, role)) {
      throw HelperError("unsupported_menu_control",
                        "menu-presenting control (" + role +
                            ") is refused in the background \u2014 use app_menu instead");
    }
    if (canPress) {
      const std::string_view action = contains(actions, "AXPress") ? "AXPress" : "AXOpen";
      // A failed action is not an error: the walk goes on with the text case and then the parent.
      if (desktop.accessibility().performAction(*current, action) == platform::AXError::success) {
        return outcome(desktop.accessibility(), "ax", action, role, current, false);
      }
    }
    if (textRoles.contains(role) && target.point) {
      // A plain click only places the caret, which accessibility does without input events.
      if (button == "left" && count == 1 &&
          placeCaret(desktop.accessibility(), *current, *target.point)) {
        return outcome(desktop.accessibility(), "ax", "caret", role, current, false);
      }
      // The walk ends at a text element even when raw input is off; the path "none" then tells the
      // caller that nothing was posted.
      if (allowRaw) postMouse(desktop.input(), window.pid, *target.point, button, count);
      return outcome(desktop.accessibility(), allowRaw ? "cgevent" : "none", "caret", role, current,
                     true);
    }
    // Stops before reading a parent that would not be examined.
    if (examined == kWalkLength) break;
    current = axElement(desktop.accessibility(), *current, "AXParent");
  }

  if (target.point && allowRaw) {
    postMouse(desktop.input(), window.pid, *target.point, button, count);
    // Reports the role of the original target, not of the last ancestor the walk reached.
    const std::string role =
        target.element ? axString(desktop.accessibility(), *target.element, "AXRole").value_or("?")
                       : "(none)";
    return outcome(desktop.accessibility(), "cgevent", "click", role, target.element, true);
  }
  throw HelperError("unsupported_canvas",
                    "no accessibility action at this point and raw input is disabled");
}

}  // namespace helper
