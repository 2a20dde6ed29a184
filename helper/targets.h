// Where a window-targeted action goes, and how input reaches a background application.
//
// Two coordinate spaces meet here: window-local pixels (the grid of a window's capture image,
// origin top-left, device pixels), in which the agent sends "x" and "y", and global points
// (origin at the main display's top-left corner, y downwards), in which windows, accessibility
// frames and events live. Every event is posted to the target window owner's process only: the
// application is never activated and the pointer never moves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "helper/platform/accessibility.h"
#include "helper/platform/events.h"
#include "helper/protocol/args.h"
#include "helper/windows.h"

namespace helper {

// What the agent means: an element, a point, or both (never neither, as `resolveTarget`
// builds it).
struct Target {
  std::optional<platform::Element> element;
  std::optional<platform::Point> point;
};

// Virtual key codes of the US keyboard by key name; built before the first request.
extern const std::unordered_map<std::string_view, std::uint16_t> keyCodes;

// Roles of elements that take typed text.
extern const std::unordered_set<std::string_view> textRoles;

// Window-local pixels to global points, without rounding or bounds checks.
platform::Point globalPoint(const WindowInfo& window, double scale, double xPx, double yPx);

// The element attribute `attribute` ("AXParent", "AXFocusedUIElement"…); absent when the read
// fails or holds no element.
std::optional<platform::Element> axElement(platform::Desktop& desktop,
                                           const platform::Element& element,
                                           std::string_view attribute);

// The deepest element of the application `pid` at `point`.
std::optional<platform::Element> elementAt(platform::Desktop& desktop, platform::Pid pid,
                                           platform::Point point);

// The application's focused element.
std::optional<platform::Element> focusedElement(platform::Desktop& desktop, platform::Pid pid);

// The target named by "target": "focused" or by "x"/"y"; throws "no_focused_element" or
// "bad_args".
Target resolveTarget(platform::Desktop& desktop, const Args& args, const WindowInfo& window,
                     double scale);

// Roles from the outermost of at most `maxDepth` ancestors down to `element`, joined by ">".
std::string ancestry(platform::Desktop& desktop, const platform::Element& element,
                     int maxDepth = 6);

// Puts the caret of the text element `field` at `point` through accessibility, without input
// events; false when the service cannot (the caller clicks there instead).
bool placeCaret(platform::Desktop& desktop, const platform::Element& field, platform::Point point);

// One mouse event; `clickState` fills its click-count field (0: unset). An event the platform
// cannot create is skipped.
// Input for the application `pid`; a desktop that cannot deliver it without changing the focus
// fails with "unsupported_background_input".
void postToApplication(platform::Desktop& desktop, platform::Pid pid, const platform::Event& event);

void postMouseEvent(platform::Desktop& desktop, platform::Pid pid, platform::EventType type,
                    platform::Point point, platform::MouseButton button, std::int64_t clickState);

// `count` clicks (at least one) of `button` ("right", else the left button) at `point`.
void postMouse(platform::Desktop& desktop, platform::Pid pid, platform::Point point,
               std::string_view button, std::int64_t count);

// One key stroke: down, 20 ms, up, 20 ms.
void postKey(platform::Desktop& desktop, platform::Pid pid, std::uint16_t keyCode,
             platform::EventFlags flags = 0);

// `text` as Unicode key events, 20 scalars per stroke.
void postText(platform::Desktop& desktop, platform::Pid pid, std::string_view text);

// Consecutive slices of `size` (> 0) elements; the last holds the remainder.
template <class T>
std::vector<std::vector<T>> chunked(std::span<const T> items, std::size_t size) {
  std::vector<std::vector<T>> slices;
  for (std::size_t start = 0; start < items.size(); start += size) {
    const auto slice = items.subspan(start, std::min(size, items.size() - start));
    slices.emplace_back(slice.begin(), slice.end());
  }
  return slices;
}

// "cmd+shift+z" → (key code, flags); throws "key_not_mapped".
std::pair<std::uint16_t, platform::EventFlags> parseCombo(std::string_view combo);

// Sleeps the request thread; the pauses between events are part of how input is delivered.
void pause(int milliseconds);

}  // namespace helper
