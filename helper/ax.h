// Accessibility readers that turn attribute values into helper values, and the accessibility
// summary of a window ("ax_summary"). A failed read, a value of another kind and an empty
// value all count as absent: nothing here reports an accessibility error by itself.
#pragma once

#include <array>
#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helper/platform/accessibility.h"
#include "helper/platform/desktop.h"
#include "helper/platform/geometry.h"
#include "helper/protocol/args.h"
#include "helper/windows.h"

namespace helper {

// A boolean attribute; a number counts as its truth value (non-zero is true).
std::optional<bool> axBool(platform::AccessibilityService& accessibility,
                           const platform::Element& element, std::string_view attribute);

// A text attribute; a number reads as its decimal text, an attributed string as its plain text.
std::optional<std::string> axString(platform::AccessibilityService& accessibility,
                                    const platform::Element& element, std::string_view attribute);

// The frame from "AXPosition" and "AXSize", in global points; absent unless both are there.
std::optional<platform::Rect> axFrame(platform::AccessibilityService& accessibility,
                                      const platform::Element& element);

// The action names in the element's order; empty when the query fails.
std::vector<std::string> axActions(platform::AccessibilityService& accessibility,
                                   const platform::Element& element);

// The element attribute `attribute` ("AXParent", "AXFocusedUIElement"…); absent when the read
// fails or holds no element.
std::optional<platform::Element> axElement(platform::AccessibilityService& accessibility,
                                           const platform::Element& element,
                                           std::string_view attribute);

// Roles from the outermost of at most `maxDepth` ancestors down to `element`, joined by ">".
std::string ancestry(platform::AccessibilityService& accessibility,
                     const platform::Element& element, int maxDepth = 6);

// "AXChildren"; empty when missing or not a list of elements.
std::vector<platform::Element> axChildren(platform::AccessibilityService& accessibility,
                                          const platform::Element& element);

struct ElementLabel {
  std::string title;                 // "AXTitle", else "AXDescription", else "AXHelp", else ""
  std::optional<std::string> value;  // "AXValue", cut to 80 characters and "…"
};

ElementLabel elementLabel(platform::AccessibilityService& accessibility,
                          const platform::Element& element);

// Roles that make an element worth acting on by themselves (built at start-up).
extern const std::set<std::string, std::less<>> actionableRoles;

// One element of a window's summary.
struct AXSummaryElement {
  std::int64_t index = 0;
  std::string role;
  std::optional<std::string> subrole;
  std::string title;
  std::optional<std::string> value;
  platform::Rect frame;  // global points
  std::vector<std::string> actions;
  bool actionable = false;
};

// The visible, meaningful elements below `window`, breadth-first: at most `maxVisit` examined,
// `maxOut` kept, children expanded down to depth 25.
std::vector<AXSummaryElement> axSummary(platform::AccessibilityService& accessibility,
                                        const platform::Element& window,
                                        const platform::Rect& windowBounds, int maxVisit = 1500,
                                        int maxOut = 120);

// The accessibility element of `window`; raises HelperError "window_ax_opaque".
platform::Element windowElement(platform::AccessibilityService& accessibility,
                                const WindowInfo& window);

// Raises the platform's failure "<bundleId> is not responding" when the application of `pid`
// has stopped answering the accessibility service: nothing is then sent to it blind, and no
// command reports what it could not read as the application's state. Only calls already made
// find that out, so it goes after the request's first call about the application.
void requireResponding(platform::AccessibilityService& accessibility, std::string_view bundleId,
                       platform::Pid pid);

// `rect` (global points) in the window's pixel space: relative to its top-left corner, times
// `scale`, halves rounded away from zero: [x, y, w, h].
std::array<std::int64_t, 4> toWindowPx(const platform::Rect& rect, const WindowInfo& window,
                                       double scale);

// "ax_summary": {"window", "scale", "elements", "total", "actionable"}.
boost::json::object summaryCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
