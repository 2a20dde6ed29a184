#include "helper/typing.h"

#include "helper/ax.h"
#include "helper/protocol/helper_error.h"
#include "helper/targets.h"
#include "helper/unicode.h"
#include "helper/windows.h"

namespace helper {
namespace {

using platform::Element;

// "previous" shows at most this many characters of the field's old content.
constexpr std::size_t kPreviousLength = 500;

bool isTextElement(platform::Desktop& desktop, const Element& element) {
  const auto role = axString(desktop, element, "AXRole");
  return role && textRoles.contains(*role);
}

// The element that takes the text: the target itself, one of its direct children, or the
// focused element when it covers the target point.
std::optional<Element> textElement(platform::Desktop& desktop, const Target& target,
                                   platform::Pid pid) {
  if (!target.element) return std::nullopt;
  if (isTextElement(desktop, *target.element)) return target.element;
  for (const auto& child : axChildren(desktop, *target.element)) {
    if (isTextElement(desktop, child)) return child;
  }
  auto focused = focusedElement(desktop, pid);
  if (!focused || !isTextElement(desktop, *focused) || !target.point) return std::nullopt;
  const auto frame = axFrame(desktop, *focused);
  if (!frame || !frame->contains(*target.point)) return std::nullopt;
  return focused;
}

bool write(platform::Desktop& desktop, const Element& element, std::string_view attribute,
           const std::string& text) {
  return desktop.accessibility().setAttributeValue(element, attribute, text) ==
         platform::AXError::success;
}

boost::json::object axResult(platform::Desktop& desktop, std::string_view op,
                             const Element& element, const std::optional<std::string>& previous) {
  boost::json::object result{{"path", "ax"},
                             {"op", op},
                             {"role", axString(desktop, element, "AXRole").value_or("")},
                             {"unverified", false}};
  if (previous) result["previous"] = firstGraphemes(*previous, kPreviousLength);
  return result;
}

}  // namespace

boost::json::object typeCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  const auto text = str(args, "text");
  if (!bundleId || !text) throw HelperError("bad_args", "bundleId and text required");
  const WindowInfo window = findWindow(desktop, *bundleId, windowIdArgument(args));
  const double scale = backingScale(desktop, window.bounds);

  const bool replace = str(args, "mode") == "replace";
  const bool overwriteExisting = boolean(args, "overwrite_existing").value_or(false);
  const bool allowRaw = boolean(args, "allow_raw").value_or(true);
  const Target target = resolveTarget(desktop, args, window, scale);
  const bool clickingDue = target.point && str(args, "target") != "focused";

  const auto field = textElement(desktop, target, window.pid);
  bool caretPlaced = false;
  if (field) {
    const std::string previous = axString(desktop, *field, "AXValue").value_or("");
    if (replace) {
      if (write(desktop, *field, "AXValue", *text))
        return axResult(desktop, "set AXValue (replace)", *field, previous);
    } else {
      // The caret goes to the point through accessibility where the toolkit offers it, else
      // by a click, which goes out even when raw input is forbidden: it only places the caret.
      if (clickingDue) {
        caretPlaced = true;
        if (!placeCaret(desktop, *field, *target.point)) {
          postMouse(desktop, window.pid, *target.point, "left", 1);
          pause(80);
        }
      }
      const auto inserted =
          desktop.accessibility().setAttributeValue(*field, "AXSelectedText", *text);
      if (inserted == platform::AXError::success) {
        const std::string now = axString(desktop, *field, "AXValue").value_or("");
        if (now != previous || previous.find(*text) != std::string::npos) {
          return axResult(desktop, "set AXSelectedText", *field, std::nullopt);
        }
      }
      // A field that takes no text through accessibility at all (Chromium's text areas have
      // no editable-text interface) gets key events at the caret just placed instead.
      if (inserted != platform::AXError::attributeUnsupported) {
        if (!previous.empty() && !overwriteExisting) {
          throw HelperError("would_replace_content",
                            "positional insert (set AXSelectedText) didn't take here; the only "
                            "fallback replaces the WHOLE field, which is not empty \u2014 retry "
                            "with overwrite_existing: true");
        }
        if (write(desktop, *field, "AXValue", *text))
          return axResult(desktop, "set AXValue", *field, previous);
      }
    }
  }

  if (!allowRaw) {
    throw HelperError("unsupported_not_text",
                      "no text element at the target and raw input is disabled");
  }
  if (clickingDue && !caretPlaced) {
    postMouse(desktop, window.pid, *target.point, "left", 1);
    pause(120);
  }
  if (replace) postKey(desktop, window.pid, keyCodes.at("a"), platform::kEventFlagMaskCommand);
  postText(desktop, window.pid, *text);
  return {{"path", "cgevent"},
          {"op", "type"},
          {"role", field ? axString(desktop, *field, "AXRole").value_or("?") : "(none)"},
          {"unverified", true}};
}

boost::json::object keyCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  const auto combo = str(args, "combo");
  if (!bundleId || !combo) throw HelperError("bad_args", "bundleId and combo required");
  const WindowInfo window = findWindow(desktop, *bundleId, windowIdArgument(args));
  const auto [keyCode, flags] = parseCombo(*combo);
  postKey(desktop, window.pid, keyCode, flags);
  return {{"path", "cgevent"}, {"op", "key"}, {"combo", *combo}, {"unverified", true}};
}

}  // namespace helper
