#include "helper/ax.h"

#include <charconv>
#include <cmath>

#include "helper/platform/service_error.h"
#include "helper/protocol/helper_error.h"
#include "helper/targets.h"
#include "helper/unicode.h"

namespace helper {
namespace {

using platform::AttributeValue;
using platform::Element;

constexpr std::size_t kValueCharacters = 80;
constexpr int kMaxExpandedDepth = 24;  // children of deeper elements are not examined

// Elements with these roles are kept when they carry a title or a value; without either, the entry
// would say nothing.
const std::set<std::string, std::less<>> kInformativeRoles = {"AXStaticText", "AXImage", "AXRow",
                                                              "AXCell", "AXMenuItem"};

// What the summary reads of every element: where it is shown…
enum PlacementAttribute { kHidden, kPosition, kSize };
// …and, of the elements shown in the window, what it lists.
enum DetailAttribute { kRole, kSubrole, kTitle, kDescription, kHelp, kValue };

// Drops the error, so the converters below have one form of "nothing" to handle.
std::optional<AttributeValue> present(platform::AXResult<AttributeValue> result) {
  if (!result.ok()) return std::nullopt;
  return std::move(result.value);
}

std::optional<AttributeValue> read(platform::AccessibilityService& accessibility,
                                   const Element& element, std::string_view attribute) {
  return present(accessibility.copyAttributeValue(element, attribute));
}

// A number's decimal text: whole values without a fraction, others in their shortest form.
std::string decimal(double v) {
  // 64 bytes are enough: the shortest form of a double takes at most 24 characters.
  char buffer[64];
  // Whole numbers go through an integer because the shortest form may use an exponent: 100000
  // would read "1e+05". The bound of 1e15 keeps the cast in range; NaN fails the comparison and
  // takes the second branch.
  auto end = std::abs(v) < 1e15 && v == std::trunc(v)
                 ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v)).ptr
                 : std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

bool intersects(const platform::Rect& a, const platform::Rect& b) {
  // Edges belong to both rectangles: with `a` at x 0 and width 100, a `b` that starts at x 100
  // still intersects if their heights meet.
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height &&
         b.y <= a.y + a.height;
}

std::int64_t nearest(double v) {
  // NaN and values outside the 64-bit range have no defined cast: NaN becomes 0, and the clamp
  // stays just inside the limit of about 9.22e18.
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(v), -9.2e18, 9.2e18));
}

// A text is not interpreted: it gives no answer rather than false, and the caller picks the
// default.
std::optional<bool> boolOf(std::optional<AttributeValue> value) {
  if (!value) return std::nullopt;
  if (const bool* b = std::get_if<bool>(&*value)) return *b;
  if (const auto* n = std::get_if<platform::Number>(&*value)) return n->value != 0;
  return std::nullopt;
}

// Takes the value as its own, so the text can be moved out of it. A kind with no text form here,
// such as a boolean or a point, is absent.
std::optional<std::string> stringOf(std::optional<AttributeValue> value) {
  if (!value) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&*value)) return std::move(*s);
  if (const auto* n = std::get_if<platform::Number>(&*value)) return decimal(n->value);
  if (auto* a = std::get_if<platform::AttributedString>(&*value)) return std::move(a->text);
  return std::nullopt;
}

std::optional<platform::Rect> frameOf(const std::optional<AttributeValue>& position,
                                      const std::optional<AttributeValue>& size) {
  const auto* point = position ? std::get_if<platform::Point>(&*position) : nullptr;
  const auto* extent = size ? std::get_if<platform::Size>(&*size) : nullptr;
  if (!point || !extent) return std::nullopt;
  return platform::Rect{point->x, point->y, extent->width, extent->height};
}

ElementLabel labelOf(std::optional<std::string> title, std::optional<std::string> description,
                     std::optional<std::string> help, std::optional<std::string> value) {
  ElementLabel label;
  // An empty title counts as missing, so a blank "AXTitle" does not hide a description or a help
  // text.
  if (title && !title->empty()) {
    label.title = std::move(*title);
  } else if (description && !description->empty()) {
    label.title = std::move(*description);
  } else {
    label.title = help.value_or("");
  }
  if (value) {
    auto head = firstGraphemes(*value, kValueCharacters);
    // A head shorter than the value shows that something was cut: 81 characters become 80 and "…",
    // while exactly 80 stay as they are.
    label.value = head.size() < value->size() ? std::string(head) + "…" : std::move(*value);
  }
  return label;
}

boost::json::object elementJSON(const AXSummaryElement& e, const WindowInfo& window, double scale) {
  auto px = toWindowPx(e.frame, window, scale);
  boost::json::array actions(e.actions.begin(), e.actions.end());
  boost::json::object out{{"index", e.index},           {"role", e.role},
                          {"title", e.title},           {"frame_px", {px[0], px[1], px[2], px[3]}},
                          {"actionable", e.actionable}, {"actions", std::move(actions)}};
  // These two keys are left out when absent, so a reader of the reply cannot count on them.
  if (e.subrole) out["subrole"] = *e.subrole;
  if (e.value) out["value"] = *e.value;
  return out;
}

}  // namespace

const std::set<std::string, std::less<>> actionableRoles = {
    "AXButton",      "AXTextField",   "AXTextArea",         "AXCheckBox",
    "AXRadioButton", "AXPopUpButton", "AXMenuButton",       "AXLink",
    "AXComboBox",    "AXSlider",      "AXIncrementor",      "AXDisclosureTriangle",
    "AXTab",         "AXSearchField", "AXSegmentedControl", "AXSwitch",
    "AXToggle"};

std::optional<bool> axBool(platform::AccessibilityService& accessibility, const Element& element,
                           std::string_view attribute) {
  return boolOf(read(accessibility, element, attribute));
}

std::optional<std::string> axString(platform::AccessibilityService& accessibility,
                                    const Element& element, std::string_view attribute) {
  return stringOf(read(accessibility, element, attribute));
}

std::optional<platform::Rect> axFrame(platform::AccessibilityService& accessibility,
                                      const Element& element) {
  auto position = read(accessibility, element, "AXPosition");
  if (!position) return std::nullopt;
  return frameOf(position, read(accessibility, element, "AXSize"));
}

std::vector<std::string> axActions(platform::AccessibilityService& accessibility,
                                   const Element& element) {
  auto names = accessibility.copyActionNames(element);
  if (!names.ok()) return {};
  return std::move(*names.value);
}

std::vector<Element> axChildren(platform::AccessibilityService& accessibility,
                                const Element& element) {
  auto value = read(accessibility, element, "AXChildren");
  if (!value) return {};
  auto* children = std::get_if<std::vector<Element>>(&*value);
  if (!children) return {};
  return std::move(*children);
}

ElementLabel elementLabel(platform::AccessibilityService& accessibility, const Element& element) {
  auto title = axString(accessibility, element, "AXTitle");
  auto description = axString(accessibility, element, "AXDescription");
  auto help = axString(accessibility, element, "AXHelp");
  return labelOf(std::move(title), std::move(description), std::move(help),
                 axString(accessibility, element, "AXValue"));
}

std::vector<AXSummaryElement> axSummary(platform::AccessibilityService& accessibility,
                                        const Element& window, const platform::Rect& windowBounds,
                                        int maxVisit, int maxOut) {
  std::vector<AXSummaryElement> kept;
  if (maxVisit < 1 || maxOut < 1) return kept;
  // The frame of an element shown in the window; only such elements can be kept, so only
  // theirs are read in full.
  auto shownFrame = [&](const platform::ElementReading& reading) -> std::optional<platform::Rect> {
    auto attribute = [&](PlacementAttribute a) { return present(reading.attributes[a]); };
    auto frame = frameOf(attribute(kPosition), attribute(kSize));
    bool hidden = boolOf(attribute(kHidden)).value_or(false);
    if (hidden || !frame || frame->width <= 0 || frame->height <= 0 ||
        !intersects(*frame, windowBounds)) {
      return std::nullopt;
    }
    return frame;
  };
  const platform::SubtreeRead read{
      {"AXHidden", "AXPosition", "AXSize"},
      {"AXRole", "AXSubrole", "AXTitle", "AXDescription", "AXHelp", "AXValue"},
      [&](const platform::ElementReading& reading) { return shownFrame(reading).has_value(); }};
  accessibility.readSubtree(
      window, read, maxVisit, kMaxExpandedDepth, [&](const platform::ElementReading& reading) {
        auto frame = shownFrame(reading);
        if (!frame || !reading.detailed) return true;
        auto detail = [&](DetailAttribute a) { return present(reading.details[a]); };
        auto role = stringOf(detail(kRole)).value_or("AXUnknown");
        if (role == "AXWindow") return true;
        auto actions = reading.actions.ok() ? *reading.actions.value : std::vector<std::string>{};
        auto has = [&](std::string_view a) {
          return std::find(actions.begin(), actions.end(), a) != actions.end();
        };
        auto label = labelOf(stringOf(detail(kTitle)), stringOf(detail(kDescription)),
                             stringOf(detail(kHelp)), stringOf(detail(kValue)));
        bool actionable = actionableRoles.contains(role) || has("AXPress") || has("AXOpen");
        bool informative =
            kInformativeRoles.contains(role) && (label.value || !label.title.empty());
        if (actionable || informative) {
          kept.push_back({static_cast<std::int64_t>(kept.size()), std::move(role),
                          stringOf(detail(kSubrole)), std::move(label.title),
                          std::move(label.value), *frame, std::move(actions), actionable});
        }
        return static_cast<int>(kept.size()) < maxOut;
      });
  return kept;
}

std::optional<Element> axElement(platform::AccessibilityService& accessibility,
                                 const Element& element, std::string_view attribute) {
  auto read = accessibility.copyAttributeValue(element, attribute);
  if (!read.ok() || !read.value) return std::nullopt;
  if (const auto* found = std::get_if<Element>(&*read.value)) return *found;
  return std::nullopt;
}

std::string ancestry(platform::AccessibilityService& accessibility, const Element& element,
                     int maxDepth) {
  std::vector<std::string> roles;
  std::optional<Element> current = element;
  for (int remaining = maxDepth; remaining > 0 && current; --remaining) {
    roles.push_back(axString(accessibility, *current, "AXRole").value_or("?"));
    current = axElement(accessibility, *current, "AXParent");
  }
  std::string joined;
  for (auto role = roles.rbegin(); role != roles.rend(); ++role) {
    if (!joined.empty()) joined += '>';
    joined += *role;
  }
  return joined;
}

namespace {

// The failure of a window without an accessibility element, saying why when the service knows.
HelperError opaque(platform::AccessibilityService& accessibility, const WindowInfo& window) {
  return HelperError(
      "window_ax_opaque",
      "window " + std::to_string(window.id) + " has no accessibility element " +
          (accessibility.applicationResponds(window.pid) ? "(app may not expose AX)"
                                                         : "(the application is not responding)"));
}

}  // namespace

Element windowElement(platform::AccessibilityService& accessibility, const WindowInfo& window) {
  for (auto& w : axWindows(accessibility, window.pid)) {
    if (w.number == window.id) return std::move(w.element);
  }
  throw opaque(accessibility, window);
}

void requireResponding(platform::AccessibilityService& accessibility, std::string_view bundleId,
                       platform::Pid pid) {
  if (!accessibility.applicationResponds(pid)) {
    throw platform::ServiceError(std::string(bundleId) + " is not responding");
  }
}

std::array<std::int64_t, 4> toWindowPx(const platform::Rect& rect, const WindowInfo& window,
                                       double scale) {
  // The result is not clipped to the window, and an element that starts left of it gets a negative
  // x. At scale 2 with the window at (100, 50), a frame at (90, 60) sized 20.25 × 10 gives [-20,
  // 20, 41, 20].
  return {nearest(scale * (rect.x - window.bounds.x)), nearest(scale * (rect.y - window.bounds.y)),
          nearest(scale * rect.width), nearest(scale * rect.height)};
}

boost::json::object summaryCommand(platform::Desktop& desktop, const Args& args) {
  auto bundleId = str(args, "bundleId");
  if (!bundleId) throw HelperError("bad_args", "bundleId required");
  const auto [window, scale] = openWindow(desktop, *bundleId, args);
  auto kept = axSummary(desktop.accessibility(), windowElement(desktop.accessibility(), window),
                        window.bounds);
  // An application that stopped answering during the walk left it short.
  if (!desktop.accessibility().applicationResponds(window.pid)) {
    throw opaque(desktop.accessibility(), window);
  }
  boost::json::array elements;
  std::int64_t actionable = 0;
  for (const auto& e : kept) {
    elements.push_back(elementJSON(e, window, scale));
    actionable += e.actionable ? 1 : 0;
  }
  return {{"window", windowJSON(window)},
          {"scale", scale},
          {"elements", std::move(elements)},
          {"total", kept.size()},
          {"actionable", actionable}};
}

}  // namespace helper
