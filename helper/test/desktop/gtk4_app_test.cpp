// A GTK 4 editor (gnome-text-editor) driven through the built helper. GTK 4 sets "showing" on
// its windows alone and "visible" on the widgets below them, and keeps a scroll bar's value in
// a range inside the bar: the focused widget and the scroll bar's value are found through both.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "helper/test/capture_support.h"
#include "helper/test/desktop/background_app_test.h"

namespace {

using boost::json::object;
using helper_test::BackgroundAppTest;
using helper_test::ToolkitApp;
using namespace std::chrono_literals;

const ToolkitApp kTextEditor{"Gtk4", "org.gnome.TextEditor", "Text Editor", "gnome-text-editor",
                             "gnome-text-editor {dir}/document.txt"};

class TextEditorTest : public BackgroundAppTest {
 protected:
  void SetUp() override {
    BackgroundAppTest::SetUp();
    if (!IsSkipped()) install(kTextEditor);
  }
};

// GTK marks focus only in the active window: with the editor in front, "AXFocusedUIElement"
// answers its text, which then takes text at its caret (the start of the document).
TEST_F(TextEditorTest, TheFocusedTextOfTheActiveWindowIsFound) {
  ASSERT_FALSE(launch("AXTextArea").empty());
  result("open_app", args({{"activates", true}}));
  std::string front;
  for (int attempt = 0; attempt < 50 && front != kTextEditor.bundleId; ++attempt) {
    front = result("frontmost").at("bundleId").as_string();
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(front, kTextEditor.bundleId);

  auto typed = result("type", args({{"text", "ZZZ"}, {"target", "focused"}}));
  EXPECT_EQ(typed.at("path"), "ax") << typed;
  EXPECT_EQ(typed.at("role"), "AXTextArea") << typed;
  expectTextStartingWith("ZZZline one");
}

// "scroll" sets the value of the view's vertical bar (a share of its range): the view moves,
// the next scroll reads the value back from the application, and neither the pointer nor the
// active window moves.
TEST_F(TextEditorTest, ScrollingMovesABackgroundView) {
  // The text fills the view that scrolls it.
  auto view = launch("AXTextArea");
  ASSERT_FALSE(view.empty());
  const auto before = parkElsewhere();
  const auto& frame = view.at("frame_px").as_array();
  const auto at = args({{"x", frame[0].as_int64() + frame[2].as_int64() / 2},
                        {"y", frame[1].as_int64() + frame[3].as_int64() / 2}});
  auto scroll = [&](double dy) {
    auto request = at;
    request["dy"] = dy;
    return result("scroll", request);
  };

  auto shown = helper_test::decodeReplyImage(result("capture_window", args({})));
  auto down = scroll(5);
  EXPECT_EQ(down.at("path"), "ax") << down;
  EXPECT_EQ(down.at("op"), "set scrollbar value") << down;
  // The editor may have settled a few pixels below the top by now.
  const double top = down.at("from").to_number<double>();
  EXPECT_LT(top, 0.05) << down;
  EXPECT_NEAR(down.at("to").to_number<double>(), top + 0.25, 1e-9) << down;
  std::this_thread::sleep_for(300ms);
  auto moved = helper_test::decodeReplyImage(result("capture_window", args({})));
  EXPECT_NE(shown.rgba, moved.rgba) << "the view did not move";

  auto up = scroll(-2);
  EXPECT_EQ(up.at("path"), "ax") << up;
  EXPECT_NEAR(up.at("from").to_number<double>(), top + 0.25, 0.01) << up;

  EXPECT_EQ(state(), before);
}

// A click in the view's margin above the first line puts the caret at that line, and so does
// text typed there: GTK 4 takes no sent click, so the text used to go in at the old caret.
TEST_F(TextEditorTest, TextTypedInTheMarginAboveTheFirstLineGoesInThere) {
  auto view = launch("AXTextArea");
  ASSERT_FALSE(view.empty());
  const auto before = parkElsewhere();
  const auto& frame = view.at("frame_px").as_array();
  const auto middleX = frame[0].as_int64() + frame[2].as_int64() / 2;
  const auto middleY = frame[1].as_int64() + frame[3].as_int64() / 2;
  result("scroll", args({{"dy", -100}, {"x", middleX}, {"y", middleY}}));
  std::this_thread::sleep_for(300ms);
  // The caret on a line in the middle of the view first.
  auto clicked = result("click", args({{"x", middleX}, {"y", middleY}}));
  EXPECT_EQ(clicked.at("op"), "caret") << clicked;

  auto typed = result(
      "type",
      args({{"text", "MMM"}, {"x", frame[0].as_int64() + 2}, {"y", frame[1].as_int64() + 2}}));
  EXPECT_EQ(typed.at("path"), "ax") << typed;
  expectTextStartingWith("MMM");
  EXPECT_EQ(state(), before);
}

}  // namespace
