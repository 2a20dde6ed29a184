// "ax_summary" through the built helper, on the scene in scenes/ax: one window whose tree shows
// each keep rule, and a window without accessibility counterpart.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "helper/test/support/sim_desktop.h"

namespace {

namespace json = boost::json;

// Most of the tests that need a particular size or shape of tree set up a second desktop of their
// own and leave this scene untouched.
class AXSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop.setSceneFile(HELPER_TEST_SCENES "/ax/scene.json"); }

  json::object summary(const json::object& args) {
    auto r = desktop.reply("ax_summary", args);
    EXPECT_EQ(r["ok"], true) << json::serialize(r);
    return r["result"].as_object();
  }

  helper_test::SimDesktop desktop;
};

// Builds an entry with the members that every kept element has. `px` is x, y, width and height in
// window-local pixels. "value" and "subrole" appear only on some elements and are added through
// `with`.
json::object element(std::int64_t index, const char* role, const char* title,
                     std::array<std::int64_t, 4> px, bool actionable, json::array actions) {
  return {{"index", index},           {"role", role},
          {"title", title},           {"frame_px", {px[0], px[1], px[2], px[3]}},
          {"actionable", actionable}, {"actions", std::move(actions)}};
}

// Works on its own copy of `e`, so calls can be nested around `element` within an initializer
// list.
json::object with(json::object e, const char* key, json::value v) {
  e[key] = std::move(v);
  return e;
}

// Indexes number the kept elements only, in breadth-first order, so deep ones such as "Depth 25"
// come last. A frame partly outside the window is reported unclipped, with x = -20. An element can
// be actionable without listing an action, as the link is.
TEST_F(AXSummaryTest, KeepsVisibleMeaningfulElementsBreadthFirst) {
  auto result = summary({{"bundleId", "com.example.form"}});
  EXPECT_EQ(result["window"].at("window_id"), 50);
  EXPECT_EQ(result["scale"], 2);
  std::string longValue;
  // Long values are cut after 80 characters and not bytes: each "é" takes two bytes in UTF-8, so a
  // cut at 80 bytes would leave only 40 of them.
  for (int i = 0; i < 80; ++i) longValue += "é";
  longValue += "…";
  const json::array press{"AXPress"};
  const json::array expected{
      element(0, "AXButton", "OK", {21, 41, 61, 40}, true, press),
      element(1, "AXButton", "Half out", {-20, 20, 40, 40}, true, press),
      with(element(2, "AXStaticText", "", {40, 240, 100, 40}, false, {}), "value", ""),
      with(element(3, "AXStaticText", "", {40, 280, 100, 40}, false, {}), "value",
           json::value(longValue)),
      element(4, "AXGroup", "", {200, 200, 100, 100}, true, {"AXShowMenu", "AXPress"}),
      element(5, "AXImage", "Logo", {400, 200, 40, 40}, false, {}),
      element(6, "AXImage", "Help text", {400, 260, 40, 40}, false, {}),
      with(element(7, "AXCell", "", {400, 320, 40, 40}, false, {}), "value", "12.5"),
      with(element(8, "AXButton", "Close", {20, 10, 20, 20}, true, press), "subrole",
           "AXCloseButton"),
      element(9, "AXLink", "Docs", {400, 380, 80, 20}, true, {}),
      element(10, "AXUnknown", "", {420, 380, 20, 20}, true, {"AXOpen"}),
      element(11, "AXButton", "Back", {8, 8, 60, 40}, true, press),  // below a hidden group
      element(12, "AXButton", "Depth 25", {40, 400, 20, 20}, true, press),
  };
  // Comparing the whole array checks order and completeness together; an optional member that
  // appears where none is expected fails as well.
  EXPECT_EQ(result["elements"], expected);
  EXPECT_EQ(result["total"], 13);
  EXPECT_EQ(result["actionable"], 8);
}

TEST_F(AXSummaryTest, KeepsAtMost120Elements) {
  json::array buttons;
  // The last button starts at x = 139 and ends at 144, well inside the 800-point window, so the
  // ten missing ones are dropped by the limit and not for being out of sight.
  for (int i = 0; i < 130; ++i) {
    buttons.push_back(
        {{"role", "AXButton"}, {"title", "b" + std::to_string(i)}, {"frame", {10 + i, 10, 5, 5}}});
  }
  helper_test::SimDesktop big;
  big.setScene({{"apps",
                 {{{"pid", 1},
                   {"bundleId", "com.example.big"},
                   {"ax", {{"windows", {{{"windowNumber", 9}, {"children", buttons}}}}}}}}},
                {"windows", {{{"pid", 1}, {"number", 9}, {"bounds", {0, 0, 800, 600}}}}}});
  auto r = big.reply("ax_summary", {{"bundleId", "com.example.big"}});
  const auto& elements = r["result"].at("elements").as_array();
  ASSERT_EQ(elements.size(), 120u);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(elements[i].at("index"), i);
    EXPECT_EQ(elements[i].at("title"), json::value("b" + std::to_string(i)));
  }
  // The total counts the elements that were kept, not the 130 that the window holds.
  EXPECT_EQ(r["result"].at("total"), 120);
  EXPECT_EQ(r["result"].at("actionable"), 120);
}

TEST_F(AXSummaryTest, ExaminesAtMost1500ElementsAndSkipsUnreadableChildren) {
  auto button = [](const char* title) {
    return json::object{{"role", "AXButton"}, {"title", title}, {"frame", {10, 10, 5, 5}}};
  };
  json::array children;
  children.push_back(button("first"));
  // Reading this group's children fails, so the button below it must not show up. The failure ends
  // this branch only, and the siblings after it are still examined.
  children.push_back(json::object{{"role", "AXGroup"},
                                  {"AXChildren", {{"error", -25204}}},
                                  {"children", {button("unreadable")}}});
  // The window and 1,499 children make 1,500: the 1,499th child is the last one examined.
  while (children.size() < 1498) children.push_back(json::object{{"role", "AXGroup"}});
  children.push_back(button("last examined"));
  children.push_back(button("beyond the limit"));
  helper_test::SimDesktop wide;
  wide.setScene({{"apps",
                  {{{"pid", 1},
                    {"bundleId", "com.example.wide"},
                    {"ax", {{"windows", {{{"windowNumber", 9}, {"children", children}}}}}}}}},
                 {"windows", {{{"pid", 1}, {"number", 9}, {"bounds", {0, 0, 800, 600}}}}}});
  auto r = wide.reply("ax_summary", {{"bundleId", "com.example.wide"}});
  json::array titles;
  for (const auto& e : r["result"].at("elements").as_array()) titles.push_back(e.at("title"));
  // The button just past the limit is absent although only two elements were kept, which shows
  // that examined elements are counted, not kept ones.
  EXPECT_EQ(titles, (json::array{"first", "last examined"}));
}

// A window that has no accessibility counterpart is an error with its own code and not an empty
// summary, so a caller can tell it from a window in which nothing was worth keeping.
TEST_F(AXSummaryTest, AWindowWithoutAccessibilityIsOpaque) {
  auto r = desktop.reply("ax_summary", {{"bundleId", "com.example.opaque"}});
  EXPECT_EQ(r["code"], "window_ax_opaque");
  EXPECT_EQ(r["error"], "window 60 has no accessibility element (app may not expose AX)");
  EXPECT_EQ(desktop.reply("ax_summary", {})["error"], "bundleId required");
}

}  // namespace
