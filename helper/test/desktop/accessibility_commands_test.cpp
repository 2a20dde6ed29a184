// The helper's accessibility commands on a real X11 desktop: what "ax_summary", "click",
// "type", "menu" and "scroll" find and do in the probe application through the AT-SPI bus,
// checked against what the probe reports and what a capture of its window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdint>
#include <string>

#include "helper/test/capture_support.h"
#include "helper/test/desktop/desktop_test.h"

namespace {

using boost::json::array;
using boost::json::object;
using helper_test::DesktopSession;

using AccessibilityCommandsTest = helper_test::DesktopTest;

constexpr const char* kProbe = DesktopSession::kProbeBundleId;

// The first "ax_summary" element with `role` and `title`; fails the test when there is none.
object summaryElement(const object& summary, const char* role, const char* title) {
  for (const auto& element : summary.at("elements").as_array()) {
    if (element.at("role") == role && element.at("title") == title) return element.as_object();
  }
  ADD_FAILURE() << "no " << role << " \"" << title << "\" in " << summary;
  return {};
}

// The centre of an element's frame, in window pixels.
std::pair<std::int64_t, std::int64_t> centre(const object& element) {
  const auto& frame = element.at("frame_px").as_array();
  if (frame.size() != 4) return {0, 0};
  return {frame[0].as_int64() + frame[2].as_int64() / 2,
          frame[1].as_int64() + frame[3].as_int64() / 2};
}

// Used in the filters for waitForProbeEvent. It reads "event" with at(), so a probe record without
// that field would throw instead of being skipped.
bool isEvent(const object& e, const char* event) {
  return e.at("event") == event;
}

TEST_F(AccessibilityCommandsTest, PermissionsReportTheAccessibilityBus) {
  auto permissions = result("permissions");
  EXPECT_EQ(permissions.at("accessibility"), true) << permissions;
}

// Compares three views of the same window: the accessibility summary, the window's bounds and a
// captured picture. If the summary's frames were offset from the pixels, the clicks in the tests
// below would land beside their targets.
TEST_F(AccessibilityCommandsTest, SummaryListsTheControlsWhereTheCaptureShowsThem) {
  auto summary = result("ax_summary", {{"bundleId", kProbe}});
  auto window = probeWindow();
  EXPECT_EQ(summary.at("window").at("window_id"), window.at("window_id"));
  // At scale 1 pixels equal points, so the frames below can be compared directly with the window's
  // bounds.
  EXPECT_EQ(summary.at("scale").to_number<double>(), 1);

  auto press = summaryElement(summary, "AXButton", "Press Me");
  EXPECT_EQ(press.at("actionable"), true);
  EXPECT_EQ(press.at("actions"), array({"AXPress"}));
  // The results are not needed: summaryElement fails the test by itself when a control is missing.
  summaryElement(summary, "AXButton", "Reset");
  summaryElement(summary, "AXTextField", "Name");
  summaryElement(summary, "AXMenuBarItem", "File");
  summaryElement(summary, "AXMenuBarItem", "Edit");
  summaryElement(summary, "AXCell", "Row 1");
  // Items of closed menus are not on the screen, so they are not shown.
  for (const auto& element : summary.at("elements").as_array()) {
    EXPECT_NE(element.at("title"), "Save As…") << element;
  }

  // The button's frame lies inside the window and over the button's pixels: a capture shows
  // the button's face there, not the blue canvas, and the canvas below all buttons.
  const auto& frame = press.at("frame_px").as_array();
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_GE(frame[0].as_int64(), 0);
  EXPECT_GE(frame[1].as_int64(), 0);
  EXPECT_LE(frame[0].as_int64() + frame[2].as_int64(), bound(window, "w"));
  EXPECT_LE(frame[1].as_int64() + frame[3].as_int64(), bound(window, "h"));
  auto image = helper_test::decodeReplyImage(result("capture_window", {{"bundleId", kProbe}}));
  auto [x, y] = centre(press);
  // The checks above have to hold for this one to mean anything. Outside the picture pixelAt
  // returns 0xFF000000, which also differs from the canvas colour.
  EXPECT_NE(helper_test::pixelAt(image, static_cast<std::size_t>(x), static_cast<std::size_t>(y)),
            0x1966CCu);
  // The total equals the length of the list, so for this small window no element was left out of
  // the reply.
  EXPECT_EQ(summary.at("total").as_int64(),
            static_cast<std::int64_t>(summary.at("elements").as_array().size()));
}

// The reply alone is not taken as proof. The probe must also report that its button was pressed,
// and because it does so in its own process, the test waits for the event instead of reading it
// once.
TEST_F(AccessibilityCommandsTest, ClickPressesTheButtonThroughAccessibility) {
  auto summary = result("ax_summary", {{"bundleId", kProbe}});
  auto [x, y] = centre(summaryElement(summary, "AXButton", "Press Me"));
  auto clicked = result("click", {{"bundleId", kProbe}, {"x", x}, {"y", y}});
  EXPECT_EQ(clicked.at("path"), "ax");
  EXPECT_EQ(clicked.at("op"), "AXPress");
  EXPECT_EQ(clicked.at("role"), "AXButton");
  EXPECT_EQ(clicked.at("title"), "Press Me");
  EXPECT_EQ(clicked.at("unverified"), false);
  EXPECT_TRUE(session().waitForProbeEvent(
      [](const object& e) { return isEvent(e, "button") && e.at("label") == "Press Me"; }));
}

// The point is half way across the window and 60 pixels above its bottom edge, where the canvas
// is. The request without raw input comes first and must be refused. The second leaves "allow_raw"
// out, which shows that raw input is allowed by default.
TEST_F(AccessibilityCommandsTest, ClickOnTheCanvasNeedsRawInput) {
  auto window = probeWindow();
  const object at{
      {"bundleId", kProbe}, {"x", bound(window, "w") / 2}, {"y", bound(window, "h") - 60}};
  object forbidden = at;
  forbidden["allow_raw"] = false;
  auto refused = session().reply("click", forbidden);
  EXPECT_EQ(refused.at("code"), "unsupported_canvas") << refused;

  auto clicked = result("click", at);
  EXPECT_EQ(clicked.at("path"), "cgevent");
  EXPECT_EQ(clicked.at("op"), "click");
  EXPECT_TRUE(
      session().waitForProbeEvent([](const object& e) { return isEvent(e, "canvas-click"); }));
}

// The text area lies deeper in the tree, inside a notebook, and still has to be found from the
// point. The caret is set through accessibility, so the result is verified, unlike the text field
// click on the simulated desktop, which needs mouse events.
TEST_F(AccessibilityCommandsTest, ClickInATextAreaBelowANotebookPlacesTheCaret) {
  auto summary = result("ax_summary", {{"bundleId", kProbe}});
  auto [x, y] = centre(summaryElement(summary, "AXTextArea", "Notes"));
  auto clicked = result("click", {{"bundleId", kProbe}, {"x", x}, {"y", y}});
  // Through the text's own caret, without a click.
  EXPECT_EQ(clicked.at("path"), "ax") << clicked;
  EXPECT_EQ(clicked.at("unverified"), false);
  EXPECT_EQ(clicked.at("op"), "caret");
  EXPECT_EQ(clicked.at("role"), "AXTextArea");
  EXPECT_EQ(clicked.at("title"), "Notes");
}

// The text goes in through accessibility, not as key presses, so the result is verified. The
// probe's value only has to contain the word, which leaves room for other text in the field.
TEST_F(AccessibilityCommandsTest, TypeInsertsIntoTheTextField) {
  auto summary = result("ax_summary", {{"bundleId", kProbe}});
  auto [x, y] = centre(summaryElement(summary, "AXTextField", "Name"));
  auto typed = result("type", {{"bundleId", kProbe}, {"text", "hello"}, {"x", x}, {"y", y}});
  EXPECT_EQ(typed.at("path"), "ax") << typed;
  EXPECT_EQ(typed.at("role"), "AXTextField");
  EXPECT_EQ(typed.at("unverified"), false);
  EXPECT_TRUE(session().waitForProbeEvent([](const object& e) {
    return isEvent(e, "text") && e.at("value").as_string().find("hello") != std::string::npos;
  }));
}

TEST_F(AccessibilityCommandsTest, MenuListsAndPressesItemsOfTheMenuBar) {
  // "list" takes two kinds of value: true asks for the titles in the menu bar, and a string asks
  // for the items of the menu with that title.
  auto top = result("menu", {{"bundleId", kProbe}, {"list", true}});
  EXPECT_EQ(top.at("items"), array({"File", "Edit"})) << top;
  auto file = result("menu", {{"bundleId", kProbe}, {"list", "File"}});
  EXPECT_EQ(file.at("items"), array({"Open", "Save As…", "Quit"})) << file;

  // The first step of the path exists and the second does not, so the whole path must be resolved
  // before the command may report success.
  auto missing = session().reply("menu", {{"bundleId", kProbe}, {"path", array({"File", "Nope"})}});
  EXPECT_EQ(missing.at("code"), "menu_item_not_found") << missing;

  // The item is pressed by its path without the test opening the menu first. The reply joins the
  // titles of the path with " > ", while the probe reports only the item's own title.
  auto pressed = result("menu", {{"bundleId", kProbe}, {"path", array({"File", "Save As…"})}});
  EXPECT_EQ(pressed.at("path"), "ax") << pressed;
  EXPECT_EQ(pressed.at("item"), "File > Save As…");
  EXPECT_EQ(pressed.at("unverified"), false);
  EXPECT_TRUE(session().waitForProbeEvent(
      [](const object& e) { return isEvent(e, "menu") && e.at("item") == "Save As…"; }));
}

// The point is taken from a row of the list, so the command has to find the scroll bar that
// belongs to the element under the point. A positive dy raises the bar's value: "to" must exceed
// "from", and the probe must report a value above zero.
TEST_F(AccessibilityCommandsTest, ScrollMovesTheListThroughItsScrollBar) {
  auto summary = result("ax_summary", {{"bundleId", kProbe}});
  auto [x, y] = centre(summaryElement(summary, "AXCell", "Row 2"));
  auto scrolled = result("scroll", {{"bundleId", kProbe}, {"dy", 3}, {"x", x}, {"y", y}});
  EXPECT_EQ(scrolled.at("path"), "ax") << scrolled;
  EXPECT_EQ(scrolled.at("unverified"), false);
  EXPECT_GT(scrolled.at("to").to_number<double>(), scrolled.at("from").to_number<double>());
  EXPECT_TRUE(session().waitForProbeEvent([](const object& e) {
    return isEvent(e, "scroll") && e.at("value").to_number<double>() > 0;
  }));
}

}  // namespace
