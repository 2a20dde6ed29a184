// "scroll" and "drag" through the built helper. Windows lie at (100, 100) (the list) and
// (600, 100) (the canvas) of a scale-2 screen: pixel (x, y) is (left + x/2, 100 + y/2).
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "helper/test/action_events.h"
#include "helper/test/support/sim_desktop.h"

namespace {

using boost::json::object;
using helper_test::eventTypes;
using helper_test::recordsOf;

// Each test gets a desktop of its own, loaded with the same scene of scroll areas.
class ScrollDrag : public ::testing::Test {
 protected:
  void SetUp() override { desktop.setSceneFile(HELPER_TEST_SCENES "/scroll_areas.json"); }

  // Fills in the list application unless the test names another. A test for a missing bundleId
  // therefore has to call desktop.reply itself.
  object run(const std::string& cmd, object args) {
    if (!args.contains("bundleId")) args["bundleId"] = "com.example.list";
    return desktop.reply(cmd, args);
  }
  // Keeps only posted input. Accessibility writes have the kind "write", so a scroll through the
  // bar leaves this empty.
  std::vector<object> inputEvents() const { return recordsOf(desktop.events(), "event"); }

  helper_test::SimDesktop desktop;
};

// Only this path reports "from" and "to", and it has "unverified" false where the wheel fallback
// has true.
object barResult(double from, double to) {
  return {{"path", "ax"},
          {"op", "set scrollbar value"},
          {"from", from},
          {"to", to},
          {"unverified", false}};
}

const object kWheelResult{{"path", "cgevent"}, {"op", "scroll"}, {"unverified", true}};

TEST_F(ScrollDrag, ScrollMovesTheEnclosingScrollBar) {
  // Each unit of dy moves the bar by 0.05, and the result is held within 0 to 1. From 0.5, dy 2
  // gives 0.6 and dy 100 would give 5.5, so 1 is written; from 0.2, dy -30 would give -1.3, so 0
  // is written.
  struct Case {
    int x, y;
    double dy, from, to;
    const char* bar;
  };
  const Case cases[] = {
      {60, 50, 2, 0.5, 0.6, "bar1"},           // an item two levels inside the scroll area
      {60, 50, 100, 0.5, 1, "bar1"},           // clamped at the end
      {180, 100, -30, 0.2, 0, "bar2"},         // clamped at the top
      {300, 100, 2, 0, 0.1, "bar3"},           // a value that is no number counts as 0
      {530, 100, -1, 0.5, 0.45, "tenth_bar"},  // the tenth element of the chain
  };
  for (const auto& c : cases) {
    // Starts the case with no log, so the counts below cover this request alone.
    std::filesystem::remove(desktop.eventLog());
    const auto reply = run("scroll", {{"x", c.x}, {"y", c.y}, {"dy", c.dy}});
    const auto result = reply.at("result").as_object();
    EXPECT_EQ(result.at("path"), "ax") << c.bar;
    EXPECT_DOUBLE_EQ(result.at("from").to_number<double>(), c.from) << c.bar;
    EXPECT_DOUBLE_EQ(result.at("to").to_number<double>(), c.to) << c.bar;
    const auto writes = recordsOf(desktop.events(), "write");
    ASSERT_EQ(writes.size(), 1u) << c.bar;
    EXPECT_EQ(writes[0].at("element"), c.bar);
    EXPECT_DOUBLE_EQ(writes[0].at("value").to_number<double>(), c.to);
    EXPECT_TRUE(inputEvents().empty());
  }
  // The bar starts at 0.5 again although earlier cases wrote to it, so a write doesn't carry over
  // to the next request. This compares the whole result, where the loop looks at single members.
  EXPECT_EQ(run("scroll", {{"x", 60}, {"y", 50}, {"dy", 2}}).at("result"), barResult(0.5, 0.6));
}

TEST_F(ScrollDrag, ScrollFallsBackToAWheelEventAtThePoint) {
  // The wheel delta is dy times -40, so 3 gives -120 and -2.5 gives 100. The global point follows
  // from the window's corner and the scale: x 530 in the list is 100 + 530/2 = 365. The last case
  // gives -2147483640, just inside the 32-bit range.
  struct Case {
    const char* bundleId;
    int x, y;
    double dy;
    double globalX, globalY;
    int pid, delta;
  };
  const Case cases[] = {
      {"com.example.canvas", 100, 100, 3, 650, 150, 702, -120},  // no element
      {"com.example.list", 530, 300, 1, 365, 250, 701, -40},     // scroll area 11th up
      {"com.example.list", 420, 100, -2.5, 310, 150, 701, 100},  // the bar refuses the write
      {"com.example.list", 60, 350, 1, 130, 275, 701, -40},      // a scroll area without a bar
      {"com.example.canvas", 100, 100, 53687091, 650, 150, 702, -2147483640},  // largest delta
  };
  for (const auto& c : cases) {
    std::filesystem::remove(desktop.eventLog());
    const auto reply =
        run("scroll", {{"bundleId", c.bundleId}, {"x", c.x}, {"y", c.y}, {"dy", c.dy}});
    EXPECT_EQ(reply.at("result"), kWheelResult) << c.x << "," << c.y;
    const auto events = inputEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("type").to_number<int>(), 22);
    // The target is the application's process id, so the event goes to that process and not to the
    // whole session.
    EXPECT_EQ(events[0].at("target").to_number<int>(), c.pid);
    EXPECT_EQ(events[0].at("unit"), "pixel");
    EXPECT_EQ(events[0].at("wheel"), (boost::json::array{c.delta}));
    EXPECT_EQ(events[0].at("x").to_number<double>(), c.globalX);
    EXPECT_EQ(events[0].at("y").to_number<double>(), c.globalY);
  }
}

TEST_F(ScrollDrag, ScrollErrors) {
  // A focused target passes the check for a target, but scrolling still needs a point and has its
  // own message for that.
  EXPECT_EQ(run("scroll", {{"target", "focused"}, {"dy", 1}}).at("error"),
            "x,y required for raw scroll");
  // No bundleId, no dy, and a dy that is a string: the three share one message.
  for (const char* args : {R"({"dy":1,"x":1,"y":1})", R"({"bundleId":"com.example.list"})",
                           R"({"bundleId":"com.example.list","dy":"1"})"}) {
    const auto reply = desktop.reply("scroll", boost::json::parse(args).as_object());
    EXPECT_EQ(reply.at("code"), "bad_args") << args;
    EXPECT_EQ(reply.at("error"), "bundleId and dy required") << args;
  }
  // 53687092 times 40 is 2147483680, past the 32-bit maximum of 2147483647. One less is accepted
  // in the fallback test.
  for (double dy : {53687092.0, -53687092.0, 1e300}) {
    EXPECT_EQ(run("scroll", {{"x", 1}, {"y", 1}, {"dy", dy}}).at("code"), "bad_args") << dy;
  }
  EXPECT_EQ(run("scroll", {{"dy", 1}}).at("error"),
            "x,y (window-local px) or target:'focused' required");
  // A refused request must leave neither a write nor an event behind.
  EXPECT_TRUE(desktop.events().empty());
}

TEST_F(ScrollDrag, DragPostsDownTwelveStepsAndUp) {
  // With left edge 100 and scale 2, pixel 10 is global x 105 and pixel 130 is 165. The 60 points
  // between them make twelve steps of 5. The y stays at 100 + 10/2 = 105.
  const auto reply = run("drag", {{"x", 10}, {"y", 10}, {"to_x", 130}, {"to_y", 10}});
  EXPECT_EQ(reply.at("result"),
            (object{{"path", "cgevent"}, {"op", "drag"}, {"unverified", true}}));
  const auto events = inputEvents();
  // Type 1 is the button going down, 6 a drag step and 2 the button going up, which makes 14
  // events.
  std::vector<std::int64_t> types{1};
  types.insert(types.end(), 12, 6);
  types.push_back(2);
  // Has to stop the test on a mismatch, because the checks below index up to events[13].
  ASSERT_EQ(eventTypes(events), types);
  EXPECT_EQ(events[0].at("x").to_number<double>(), 105);
  for (int step = 1; step <= 12; ++step) {
    EXPECT_DOUBLE_EQ(events[step].at("x").to_number<double>(), 105 + 5 * step) << step;
  }
  // The last step and the release must land on the end point exactly, with no rounding left over
  // from the steps.
  EXPECT_EQ(events[12].at("x").to_number<double>(), 165);
  EXPECT_EQ(events[13].at("x").to_number<double>(), 165);
  for (const auto& e : events) {
    EXPECT_EQ(e.at("y").to_number<double>(), 105);
    EXPECT_EQ(e.at("target").to_number<int>(), 701);
    EXPECT_EQ(e.at("button").to_number<int>(), 0);
    EXPECT_EQ(e.at("clickState").to_number<int>(), 0);
    EXPECT_EQ(e.at("flags").to_number<int>(), 0);
  }
  // 60 ms after the down, 20 ms after each step: about 300 ms in all.
  EXPECT_GE(helper_test::millisBetween(events[0], events[1]), 50);
  // 60 ms plus twelve times 20 ms is 300 ms. The lower bounds leave some slack for timer rounding,
  // and the upper one is wide enough for a busy machine.
  const double total = helper_test::millisBetween(events[0], events[13]);
  EXPECT_GE(total, 250);
  EXPECT_LT(total, 3000);
}

TEST_F(ScrollDrag, DragErrors) {
  // These lack to_y, to_x and bundleId in turn, and the one message names all five arguments.
  const char* missing[] = {
      R"({"bundleId":"com.example.gone","x":1,"y":1,"to_x":5})",
      R"({"bundleId":"com.example.list","x":1,"y":1,"to_y":5})",
      R"({"x":1,"y":1,"to_x":5,"to_y":5})",
  };
  for (const char* args : missing) {
    const auto reply = desktop.reply("drag", boost::json::parse(args).as_object());
    EXPECT_EQ(reply.at("code"), "bad_args") << args;
    EXPECT_EQ(reply.at("error"), "bundleId, x, y, to_x, to_y required") << args;
  }
  EXPECT_EQ(run("drag", {{"target", "focused"}, {"to_x", 5}, {"to_y", 5}}).at("error"),
            "x,y required");
  EXPECT_EQ(run("drag", {{"to_x", 5}, {"to_y", 5}}).at("error"),
            "x,y (window-local px) or target:'focused' required");
  // Neither value fits a 32-bit integer. Each is tried as to_x and as to_y, since both have to be
  // checked.
  for (double far : {1e300, -3e9}) {
    EXPECT_EQ(run("drag", {{"x", 1}, {"y", 1}, {"to_x", far}, {"to_y", 5}}).at("code"), "bad_args");
    EXPECT_EQ(run("drag", {{"x", 1}, {"y", 1}, {"to_x", 5}, {"to_y", far}}).at("code"), "bad_args");
  }
  EXPECT_TRUE(desktop.events().empty());
}

}  // namespace
