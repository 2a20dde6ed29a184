#include "helper/targets.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <thread>

#include "helper/ax.h"
#include "helper/platform/service_error.h"
#include "helper/protocol/helper_error.h"
#include "helper/unicode.h"

namespace helper {

using platform::Element;
using platform::Point;

const std::unordered_map<std::string_view, std::uint16_t> keyCodes{
    {"return", 36},
    {"enter", 36},
    {"escape", 53},
    {"esc", 53},
    {"backspace", 51},
    {"delete", 51},
    {"forwarddelete", 117},
    {"tab", 48},
    {"space", 49},
    {"up", 126},
    {"down", 125},
    {"left", 123},
    {"right", 124},
    {"a", 0},
    {"c", 8},
    {"v", 9},
    {"x", 7},
    {"z", 6},
};

const std::unordered_set<std::string_view> textRoles{"AXTextField", "AXTextArea", "AXComboBox",
                                                     "AXSearchField"};

void postToApplication(platform::Desktop& desktop, platform::Pid pid,
                       const platform::Event& event) {
  try {
    desktop.input().postToPid(pid, event);
  } catch (const platform::BackgroundInputUnsupported& e) {
    throw HelperError("unsupported_background_input", e.what());
  }
}

namespace {

void postKeyEvent(platform::Desktop& desktop, platform::Pid pid, std::uint16_t keyCode, bool down,
                  platform::EventFlags flags, const std::u16string& unicode = {}) {
  auto event = desktop.input().createKeyboardEvent(keyCode, down);
  if (!event) return;
  event->flags = flags;
  event->unicodeString = unicode;
  postToApplication(desktop, pid, *event);
}

// The service takes single precision; a coordinate beyond its range becomes the largest one
// instead of an undefined conversion.
float narrowed(double coordinate) {
  constexpr double kLimit = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(coordinate, -kLimit, kLimit));
}

}  // namespace

bool placeCaret(platform::Desktop& desktop, const platform::Element& field, Point point) {
  return desktop.accessibility().setCaretAtPosition(field, static_cast<float>(point.x),
                                                    static_cast<float>(point.y)) ==
         platform::AXError::success;
}

void postMouseEvent(platform::Desktop& desktop, platform::Pid pid, platform::EventType type,
                    Point point, platform::MouseButton button, std::int64_t clickState) {
  auto event = desktop.input().createMouseEvent(type, point, button);
  if (!event) return;
  event->clickState = clickState;
  postToApplication(desktop, pid, *event);
}

void pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Point globalPoint(const WindowInfo& window, double scale, double xPx, double yPx) {
  return {window.bounds.x + xPx / scale, window.bounds.y + yPx / scale};
}

std::optional<Element> axElement(platform::Desktop& desktop, const Element& element,
                                 std::string_view attribute) {
  auto read = desktop.accessibility().copyAttributeValue(element, attribute);
  if (!read.ok() || !read.value) return std::nullopt;
  if (const auto* found = std::get_if<Element>(&*read.value)) return *found;
  return std::nullopt;
}

std::optional<Element> elementAt(platform::Desktop& desktop, platform::Pid pid, Point point) {
  auto found = desktop.accessibility().elementAtPosition(
      desktop.accessibility().applicationElement(pid), narrowed(point.x), narrowed(point.y));
  if (!found.ok()) return std::nullopt;
  return found.value;
}

std::optional<Element> focusedElement(platform::Desktop& desktop, platform::Pid pid) {
  return axElement(desktop, desktop.accessibility().applicationElement(pid), "AXFocusedUIElement");
}

Target resolveTarget(platform::Desktop& desktop, const Args& args, const WindowInfo& window,
                     double scale) {
  if (str(args, "target") == "focused") {
    auto element = focusedElement(desktop, window.pid);
    if (!element) throw HelperError("no_focused_element", "the app has no focused UI element");
    Target target{.element = element, .point = std::nullopt};
    if (auto frame = axFrame(desktop, *element)) target.point = Point{frame->midX(), frame->midY()};
    return target;
  }
  const auto x = num(args, "x");
  const auto y = num(args, "y");
  if (!x || !y) {
    throw HelperError("bad_args", "x,y (window-local px) or target:'focused' required");
  }
  const Point point = globalPoint(window, scale, *x, *y);
  return Target{.element = elementAt(desktop, window.pid, point), .point = point};
}

std::string ancestry(platform::Desktop& desktop, const Element& element, int maxDepth) {
  std::vector<std::string> roles;
  std::optional<Element> current = element;
  for (int remaining = maxDepth; remaining > 0 && current; --remaining) {
    roles.push_back(axString(desktop, *current, "AXRole").value_or("?"));
    current = axElement(desktop, *current, "AXParent");
  }
  std::string joined;
  for (auto role = roles.rbegin(); role != roles.rend(); ++role) {
    if (!joined.empty()) joined += '>';
    joined += *role;
  }
  return joined;
}

void postMouse(platform::Desktop& desktop, platform::Pid pid, Point point, std::string_view button,
               std::int64_t count) {
  using platform::EventType;
  const bool right = button == "right";
  const auto down = right ? EventType::rightMouseDown : EventType::leftMouseDown;
  const auto up = right ? EventType::rightMouseUp : EventType::leftMouseUp;
  const auto number = right ? platform::MouseButton::right : platform::MouseButton::left;
  const std::int64_t clicks = std::max<std::int64_t>(count, 1);
  for (std::int64_t click = 1; click <= clicks; ++click) {
    postMouseEvent(desktop, pid, down, point, number, click);
    pause(30);
    postMouseEvent(desktop, pid, up, point, number, click);
    pause(60);
  }
}

void postKey(platform::Desktop& desktop, platform::Pid pid, std::uint16_t keyCode,
             platform::EventFlags flags) {
  postKeyEvent(desktop, pid, keyCode, true, flags);
  pause(20);
  postKeyEvent(desktop, pid, keyCode, false, flags);
  pause(20);
}

void postText(platform::Desktop& desktop, platform::Pid pid, std::string_view text) {
  const auto all = unicodeScalars(text);
  for (const auto& run : chunked(std::span<const char32_t>(all), 20)) {
    const auto units = utf16(run);
    postKeyEvent(desktop, pid, 0, true, 0, units);
    postKeyEvent(desktop, pid, 0, false, 0, units);
    pause(15);
  }
}

std::pair<std::uint16_t, platform::EventFlags> parseCombo(std::string_view combo) {
  std::string lowered(combo);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  platform::EventFlags flags = 0;
  std::string_view keyName;
  std::string_view rest = lowered;
  while (!rest.empty()) {
    const auto plus = rest.find('+');
    const auto piece = rest.substr(0, plus);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    if (piece.empty()) continue;
    if (piece == "cmd" || piece == "command") {
      flags |= platform::kEventFlagMaskCommand;
    } else if (piece == "shift") {
      flags |= platform::kEventFlagMaskShift;
    } else if (piece == "alt" || piece == "option") {
      flags |= platform::kEventFlagMaskAlternate;
    } else if (piece == "ctrl" || piece == "control") {
      flags |= platform::kEventFlagMaskControl;
    } else {
      keyName = piece;
    }
  }
  if (const auto code = keyCodes.find(keyName); code != keyCodes.end()) {
    return {code->second, flags};
  }
  throw HelperError("key_not_mapped",
                    "unsupported key '" + std::string(combo) +
                        "' (supported: return, escape, backspace, delete, tab, space, arrows, "
                        "cmd+a/c/v/x/z)");
}

}  // namespace helper
