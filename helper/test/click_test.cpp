// "click" through the built helper on a window at (100, 100) of a scale-2 screen: pixel
// (x, y) is the global point (100 + x/2, 100 + y/2).
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "common/testing/files.h"
#include "helper/test/action_events.h"
#include "helper/test/support/sim_desktop.h"

namespace {

using boost::json::object;
using helper_test::eventTypes;
using helper_test::recordsOf;

// The tests read two traces: accessibility actions performed on elements and input events posted
// to the process. Checking that one of them is empty shows which way a click took. The log grows
// over the requests of a test, so a test that looks at one request alone removes the file first.
class Click : public ::testing::Test {
 protected:
  void SetUp() override { desktop.setSceneFile(HELPER_TEST_SCENES "/click_controls.json"); }

  object click(object args) {
    // Fills in the usual application only when none is given. A test for a missing bundleId
    // therefore has to call desktop.reply itself.
    if (!args.contains("bundleId")) args["bundleId"] = "com.example.app";
    return desktop.reply("click", args);
  }
  std::vector<object> inputEvents() const { return recordsOf(desktop.events(), "event"); }
  std::vector<object> actions() const { return recordsOf(desktop.events(), "action"); }

  helper_test::SimDesktop desktop;
};

// The full "result" object of a click, compared as a whole. In these tests "unverified" is false
// when an accessibility action succeeded and true for raw clicks and for a click that was not
// sent.
object result(std::string_view path, std::string_view op, std::string_view role,
              std::string_view title, std::string_view ancestry, bool unverified) {
  return {{"path", path},         {"op", op},
          {"role", role},         {"title", title},
          {"ancestry", ancestry}, {"unverified", unverified}};
}

// A plain left click is not posted as mouse input when the element offers a press: one action is
// recorded and no event at all.
TEST_F(Click, SingleLeftClickPressesAButton) {
  const auto reply = click({{"x", 80}, {"y", 40}});
  EXPECT_EQ(reply.at("result"),
            result("ax", "AXPress", "AXButton", "OK", "AXApplication>AXWindow>AXButton", false));
  const auto pressed = actions();
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].at("element"), "ok");
  EXPECT_EQ(pressed[0].at("action"), "AXPress");
  EXPECT_TRUE(inputEvents().empty());
}

TEST_F(Click, OpenActionWhenThereIsNoPress) {
  const auto reply = click({{"x", 360}, {"y", 40}});
  EXPECT_EQ(reply.at("result"),
            result("ax", "AXOpen", "AXImage", "Doc", "AXApplication>AXWindow>AXImage", false));
}

// The same button as above offers a press, but one press cannot stand for a double click, so the
// click is posted as mouse events. Types 1 and 2 are left button down and up, and the click state
// rises with each pair, which is how applications recognise a double click.
TEST_F(Click, DoubleClickPostsClickStatesOneAndTwo) {
  const auto reply = click({{"x", 80}, {"y", 40}, {"count", 2}});
  EXPECT_EQ(reply.at("result"),
            result("cgevent", "click", "AXButton", "OK", "AXApplication>AXWindow>AXButton", true));
  EXPECT_TRUE(actions().empty());
  const auto events = inputEvents();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(eventTypes(events), (std::vector<std::int64_t>{1, 2, 1, 2}));
  const int states[] = {1, 1, 2, 2};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].at("clickState").to_number<int>(), states[i]);
    EXPECT_EQ(events[i].at("target").to_number<int>(), 501);
    EXPECT_EQ(events[i].at("button").to_number<int>(), 0);
    EXPECT_EQ(events[i].at("flags").to_number<int>(), 0);
    // The window's corner is at (100, 100) and the scale is 2: 100 + 80 / 2 = 140 and 100 + 40 / 2
    // = 120.
    EXPECT_EQ(events[i].at("x").to_number<double>(), 140);
    EXPECT_EQ(events[i].at("y").to_number<double>(), 120);
  }
  // 30 ms after each down, 60 ms after each up: loosely, the order of magnitude.
  const double downToUp = helper_test::millisBetween(events[0], events[1]);
  const double upToDown = helper_test::millisBetween(events[1], events[2]);
  // The lower limits sit 5 ms under the intended pauses and the upper ones are very wide, so a
  // busy machine does not fail the test.
  EXPECT_GE(downToUp, 25);
  EXPECT_LT(downToUp, 1000);
  EXPECT_GE(upToDown, 55);
  EXPECT_LT(upToDown, 1000);
}

// The point is again the OK button, which has a press. The right button must not trigger it, since
// a press would do what a left click does. Types 3 and 4 are right button down and up.
TEST_F(Click, RightClickNeverPresses) {
  const auto reply = click({{"x", 80}, {"y", 40}, {"button", "right"}});
  EXPECT_EQ(reply.at("result").at("op"), "click");
  EXPECT_TRUE(actions().empty());
  const auto events = inputEvents();
  EXPECT_EQ(eventTypes(events), (std::vector<std::int64_t>{3, 4}));
  for (const auto& e : events) EXPECT_EQ(e.at("button").to_number<int>(), 1);
}

// Counts below one are raised to one click, but they do not count as a plain single click: they
// stay raw and the button is not pressed. 1.9 is cut to 1, where rounding would give two pairs of
// events. The middle button is posted with the left button's event types.
TEST_F(Click, OtherButtonsAndCountsClickRawWithTheLeftButton) {
  struct Case {
    object args;
    std::vector<std::int64_t> types;
  };
  const Case cases[] = {
      {{{"count", 0}}, {1, 2}},
      {{{"count", -5}}, {1, 2}},
      {{{"count", 1.9}, {"button", "middle"}}, {1, 2}},
      {{{"count", 3}}, {1, 2, 1, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    // Without this, the events of the earlier cases would still be in the log and be compared with
    // this case's types.
    std::filesystem::remove(desktop.eventLog());
    object args = c.args;
    args["x"] = 80;
    args["y"] = 40;
    const auto reply = click(args);
    EXPECT_EQ(reply.at("result").at("path"), "cgevent") << args;
    EXPECT_EQ(eventTypes(inputEvents()), c.types) << args;
    EXPECT_TRUE(actions().empty()) << args;
  }
}

// The press is searched from the point outwards. The reply then describes the row that was
// pressed, and the ancestry ends there too, instead of naming the element directly under the
// point.
TEST_F(Click, PressFoundOnAnAncestorReportsThatAncestor) {
  const auto reply = click({{"x", 40}, {"y", 100}});
  EXPECT_EQ(reply.at("result"),
            result("ax", "AXPress", "AXRow", "Row", "AXApplication>AXWindow>AXRow", false));
  ASSERT_EQ(actions().size(), 1u);
  EXPECT_EQ(actions()[0].at("element"), "row");
}

// The button offers a press that fails. The click is then posted as input, and the reply names the
// raw operation and is marked unverified, so the caller does not take it for a completed press.
TEST_F(Click, FailedPressFallsBackToARawClick) {
  const auto reply = click({{"x", 220}, {"y", 40}});
  EXPECT_EQ(reply.at("result"), result("cgevent", "click", "AXButton", "Broken",
                                       "AXApplication>AXWindow>AXButton", true));
  EXPECT_EQ(eventTypes(inputEvents()), (std::vector<std::int64_t>{1, 2}));
}

// Allowing raw input does not lift the refusal. The last case has the plain role AXButton and is
// recognised by its subrole, while the message still names the role.
TEST_F(Click, MenuPresentingControlsAreRefusedWhateverAllowRaw) {
  struct Case {
    int x, y;
    const char* role;
  };
  const Case cases[] = {
      {120, 160, "AXPopUpButton"},  // the pop-up button itself
      {40, 160, "AXPopUpButton"},   // a label inside it
      {260, 160, "AXMenuButton"},
      {360, 160, "AXButton"},  // subrole AXSortMenuButton
  };
  for (const auto& c : cases) {
    for (bool allowRaw : {true, false}) {
      const auto reply = click({{"x", c.x}, {"y", c.y}, {"allow_raw", allowRaw}});
      EXPECT_EQ(reply.at("code"), "unsupported_menu_control") << c.x << "," << c.y;
      EXPECT_EQ(reply.at("error").as_string(),
                std::string("menu-presenting control (") + c.role +
                    ") is refused in the background \u2014 use app_menu instead");
    }
  }
  // The log is not cleared between the cases, so this one check covers all eight requests.
  EXPECT_TRUE(desktop.events().empty());
}

// The search stops at whatever it meets first on the way out from the point. An inner element with
// a press wins over the menu control around it, so the click is carried out and not refused.
TEST_F(Click, PressBelowAMenuControlComesFirst) {
  const auto reply = click({{"x", 180}, {"y", 160}});
  EXPECT_EQ(reply.at("result").at("op"), "AXPress");
  EXPECT_EQ(reply.at("result").at("title"), "Inner");
}

// A text field is clicked to place the caret, so the operation is "caret". With raw input off this
// is no error: the reply succeeds with the path "none" and nothing is sent, so callers must look
// at the path.
TEST_F(Click, TextFieldGetsACaretClick) {
  const auto raw = click({{"x", 100}, {"y", 220}});
  EXPECT_EQ(raw.at("result"), result("cgevent", "caret", "AXTextField", "",
                                     "AXApplication>AXWindow>AXTextField", true));
  EXPECT_EQ(eventTypes(inputEvents()), (std::vector<std::int64_t>{1, 2}));

  std::filesystem::remove(desktop.eventLog());
  const auto none = click({{"x", 100}, {"y", 220}, {"allow_raw", false}});
  EXPECT_EQ(none.at("result"),
            result("none", "caret", "AXTextField", "", "AXApplication>AXWindow>AXTextField", true));
  EXPECT_TRUE(desktop.events().empty());
}

// With no element under the point there is nothing to press, so only raw input remains. Turning it
// off gives an error here, unlike the text field above, which answers with the path "none".
TEST_F(Click, CanvasWithoutElementsClicksRawOrIsRefused) {
  const auto raw = click({{"bundleId", "com.example.canvas"}, {"x", 100}, {"y", 100}});
  EXPECT_EQ(raw.at("result"), result("cgevent", "click", "(none)", "", "", true));
  const auto events = inputEvents();
  ASSERT_EQ(eventTypes(events), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(events[0].at("target").to_number<int>(), 502);
  // The canvas window starts at x = 600, so pixel 100 at scale 2 is 600 + 100 / 2 = 650.
  EXPECT_EQ(events[0].at("x").to_number<double>(), 650);

  std::filesystem::remove(desktop.eventLog());
  const auto refused =
      click({{"bundleId", "com.example.canvas"}, {"x", 100}, {"y", 100}, {"allow_raw", false}});
  EXPECT_EQ(refused.at("code"), "unsupported_canvas");
  EXPECT_EQ(refused.at("error"), "no accessibility action at this point and raw input is disabled");
  EXPECT_TRUE(desktop.events().empty());
}

// The reply looks exactly like that of a delivered raw click although no event was logged.
// "unverified" is the only hint, and callers have to check the effect themselves.
TEST_F(Click, EventsThePlatformCannotCreateAreSkipped) {
  auto scene =
      boost::json::parse(testing_support::readFile(HELPER_TEST_SCENES "/click_controls.json"))
          .as_object();
  scene["eventCreationFails"] = true;
  scene.erase("root");
  desktop.setScene(scene);
  const auto reply = click({{"bundleId", "com.example.canvas"}, {"x", 100}, {"y", 100}});
  EXPECT_EQ(reply.at("result"), result("cgevent", "click", "(none)", "", "", true));
  EXPECT_TRUE(desktop.events().empty());
}

TEST_F(Click, RawClickReportsTheElementUnderThePoint) {
  // Empty window space: the walk reaches the application without a press.
  const auto reply = click({{"x", 400}, {"y", 500}, {"allow_raw", true}});
  EXPECT_EQ(reply.at("result"),
            result("cgevent", "click", "AXWindow", "", "AXApplication>AXWindow", true));
}

// The numbers are checked for range before they are adjusted: -5 passes and becomes one click, but
// -1e19 does not fit a 64-bit integer and is refused. 101 clicks are too many, and 4294967296 is
// 2^32, one more than an unsigned 32-bit window number can hold.
TEST_F(Click, InvalidArgumentsAreRefusedBeforeAnythingIsSent) {
  const char* cases[] = {
      R"({"x":80,"y":40})",
      R"({"bundleId":7,"x":80,"y":40})",
      R"({"bundleId":"com.example.app","x":80,"y":40,"count":101})",
      R"({"bundleId":"com.example.app","x":80,"y":40,"count":1e300})",
      R"({"bundleId":"com.example.app","x":80,"y":40,"count":-1e19})",
      R"({"bundleId":"com.example.app","x":80,"y":40,"windowId":-1})",
      R"({"bundleId":"com.example.app","x":80,"y":40,"windowId":4294967296})",
  };
  for (const char* args : cases) {
    const auto reply = desktop.reply("click", boost::json::parse(args).as_object());
    EXPECT_EQ(reply.at("code"), "bad_args") << args;
  }
  EXPECT_EQ(desktop.reply("click", {{"x", 1}, {"y", 1}}).at("error"), "bundleId required");
  // Neither an action nor an event may have been recorded for any of the refused requests above.
  EXPECT_TRUE(desktop.events().empty());
}

// Errors in finding the application or window keep their own codes and are not turned into
// "bad_args" or a click error.
TEST_F(Click, WindowErrorsPassThrough) {
  EXPECT_EQ(click({{"bundleId", "com.example.none"}, {"x", 1}, {"y", 1}}).at("code"),
            "app_not_running");
  EXPECT_EQ(click({{"windowId", 21}, {"x", 1}, {"y", 1}}).at("code"), "window_not_found");
}

TEST(ClickAncestry, KeepsTheSixInnermostRoles) {
  // application > window > g1 > g2 > g3 > g4 > g5 > button: eight levels.
  boost::json::object button{{"id", "deep"},
                             {"role", "AXButton"},
                             {"title", "Deep"},
                             {"frame", {110, 110, 20, 20}},
                             {"actions", {"AXPress"}}};
  boost::json::object node = button;
  // Builds the tree from the inside out: each round wraps the node made so far in a new group, so
  // the group of level 5 lies directly around the button and that of level 1 on the outside.
  for (int level = 5; level >= 1; --level) {
    boost::json::object group{{"children", {node}}};
    if (level != 3) group["role"] = "AXGroup";  // the third group has no role
    node = std::move(group);
  }
  helper_test::SimDesktop desktop;
  desktop.setScene({{"apps",
                     {{{"pid", 7},
                       {"bundleId", "com.example.deep"},
                       {"ax", {{"windows", {{{"windowNumber", 3}, {"children", {node}}}}}}}}}},
                    {"windows", {{{"pid", 7}, {"number", 3}, {"bounds", {100, 100, 400, 300}}}}}});
  const auto reply =
      desktop.reply("click", {{"bundleId", "com.example.deep"}, {"x", 20}, {"y", 20}});
  // Eight levels are cut to the inner six, which drops the application and the window. What
  // remains is five groups and the button, and the group without a role keeps its place as a
  // question mark.
  EXPECT_EQ(reply.at("result").at("ancestry"), "AXGroup>AXGroup>?>AXGroup>AXGroup>AXButton");
}

}  // namespace
