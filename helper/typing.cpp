/*
 * Types text or presses a key combination in an application's window, preferring accessibility to
 * input events for text. typeCommand looks for a text element at the target and either replaces
 * its value or inserts at the caret; an insertion that does not take may overwrite the value, and
 * what still fails ends in posted key events. Accessibility writes report path "ax", while posted
 * events cannot be confirmed and are marked unverified. keyCommand always posts events.
 */
#include "helper/typing.h"

#include "helper/ax.h"
#include "helper/background_input.h"
#include "helper/key_combos.h"
#include "helper/protocol/helper_error.h"
#include "helper/targets.h"
#include "helper/text_fields.h"
#include "helper/unicode.h"
#include "helper/windows.h"

namespace helper {
namespace {

using platform::Element;

// "previous" shows at most this many characters of the field's old content.
constexpr std::size_t kPreviousLength = 500;

bool isTextElement(platform::AccessibilityService& accessibility, const Element& element) {
  const auto role = axString(accessibility, element, "AXRole");
  return role && textRoles.contains(*role);
}

// The element that takes the text: the target itself, one of its direct children, or the
// focused element when it covers the target point.
std::optional<Element> textElement(platform::AccessibilityService& accessibility,
                                   const Target& target, platform::Pid pid) {
  // Without a target element even the focused one is not tried, and typeCommand goes on to raw
  // input.
  if (!target.element) return std::nullopt;
  if (isTextElement(accessibility, *target.element)) return target.element;
  // Looks one level down only, and the first text child wins.
  for (const auto& child : axChildren(accessibility, *target.element)) {
    if (isTextElement(accessibility, child)) return child;
  }
  auto focused = focusedElement(accessibility, pid);
  // Focus alone is not enough: the focused field must also contain the target point, or the text
  // could land in an unrelated field.
  if (!focused || !isTextElement(accessibility, *focused) || !target.point) return std::nullopt;
  const auto frame = axFrame(accessibility, *focused);
  if (!frame || !frame->contains(*target.point)) return std::nullopt;
  return focused;
}

bool write(platform::AccessibilityService& accessibility, const Element& element,
           std::string_view attribute, const std::string& text) {
  return accessibility.setAttributeValue(element, attribute, text) == platform::AXError::success;
}

boost::json::object axResult(platform::AccessibilityService& accessibility, std::string_view op,
                             const Element& element, const std::optional<std::string>& previous) {
  boost::json::object result{{"path", "ax"},
                             {"op", op},
                             {"role", axString(accessibility, element, "AXRole").value_or("")},
                             {"unverified", false}};
  // Present only when the old value was overwritten, so the caller can see what was lost; an
  // insertion passes nullopt.
  if (previous) result["previous"] = firstGraphemes(*previous, kPreviousLength);
  return result;
}

}  // namespace

boost::json::object typeCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  const auto text = str(args, "text");
  if (!bundleId || !text) throw HelperError("bad_args", "bundleId and text required");
  const auto [window, scale, target] = openTarget(desktop, *bundleId, args);

  const bool replace = str(args, "mode") == "replace";
  const bool overwriteExisting = boolean(args, "overwrite_existing").value_or(false);
  const bool allowRaw = boolean(args, "allow_raw").value_or(true);
  // An absent "target" also differs from "focused", so a click is due by default whenever there is
  // a point.
  const bool clickingDue = target.point && str(args, "target") != "focused";

  const auto field = textElement(desktop.accessibility(), target, window.pid);
  bool caretPlaced = false;
  if (field) {
    const std::string previous = axString(desktop.accessibility(), *field, "AXValue").value_or("");
    if (replace) {
      // A failed write does not end the command: it goes on to raw input, which selects everything
      // before typing.
      if (write(desktop.accessibility(), *field, "AXValue", *text))
        return axResult(desktop.accessibility(), "set AXValue (replace)", *field, previous);
    } else {
      // The caret goes to the point through accessibility where the toolkit offers it, else
      // by a click, which goes out even when raw input is forbidden: it only places the caret.
      if (clickingDue) {
        // Set for both ways of placing the caret, so the raw path below does not click a second
        // time.
        caretPlaced = true;
        if (!placeCaret(desktop.accessibility(), *field, *target.point)) {
          postMouse(desktop.input(), window.pid, *target.point, "left", 1);
          pause(80);
        }
      }
      const auto inserted =
          desktop.accessibility().setAttributeValue(*field, "AXSelectedText", *text);
      if (inserted == platform::AXError::success) {
        const std::string now = axString(desktop.accessibility(), *field, "AXValue").value_or("");
        // Success is believed only if the value changed or already held the text. Typing "b" over
        // a selected "b" in "abc" leaves "abc", which must not count as a failure.
        if (now != previous || previous.find(*text) != std::string::npos) {
          return axResult(desktop.accessibility(), "set AXSelectedText", *field, std::nullopt);
        }
      }
      // A field that takes no text through accessibility at all (Chromium's text areas have
      // no editable-text interface) gets key events at the caret just placed instead.
      if (inserted != platform::AXError::attributeUnsupported) {
        // Checked before the write, so existing content is overwritten only with the caller's
        // consent.
        if (!previous.empty() && !overwriteExisting) {
          throw HelperError("would_replace_content",
                            "positional insert (set AXSelectedText) didn't take here; the only "
                            "fallback replaces the WHOLE field, which is not empty \u2014 retry "
                            "with overwrite_existing: true");
        }
        if (write(desktop.accessibility(), *field, "AXValue", *text))
          return axResult(desktop.accessibility(), "set AXValue", *field, previous);
      }
    }
  }

  if (!allowRaw) {
    throw HelperError("unsupported_not_text",
                      "no text element at the target and raw input is disabled");
  }
  // Still due when no field was found or when a replace failed, since neither has placed a caret.
  if (clickingDue && !caretPlaced) {
    postMouse(desktop.input(), window.pid, *target.point, "left", 1);
    pause(120);
  }
  // Selecting all first makes the typed text take the place of the old content.
  if (replace)
    postKey(desktop.input(), window.pid, keyCodes.at("a"), platform::kEventFlagMaskCommand);
  postText(desktop.input(), window.pid, *text);
  // "(none)" means no field was found, "?" a field whose role could not be read.
  return {{"path", "cgevent"},
          {"op", "type"},
          {"role",
           field ? axString(desktop.accessibility(), *field, "AXRole").value_or("?") : "(none)"},
          {"unverified", true}};
}

boost::json::object keyCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = str(args, "bundleId");
  const auto combo = str(args, "combo");
  if (!bundleId || !combo) throw HelperError("bad_args", "bundleId and combo required");
  const WindowInfo window = findWindow(desktop, *bundleId, windowIdArgument(args));
  requireResponding(desktop.accessibility(), *bundleId, window.pid);
  // Parsed before anything is posted, so a combination that is rejected sends no key.
  const auto [keyCode, flags] = parseCombo(*combo);
  postKey(desktop.input(), window.pid, keyCode, flags);
  return {{"path", "cgevent"}, {"op", "key"}, {"combo", *combo}, {"unverified", true}};
}

}  // namespace helper
