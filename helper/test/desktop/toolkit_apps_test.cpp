// Debian's own applications of each toolkit (GTK 3, GTK 4, Qt 5, Chromium), launched by
// "open_app" and driven in the background through the built helper: the pointer is parked away
// from them and the probe is the active window, and both must stay so. What arrived is read off
// what the application shows: its accessible text and values, and captures of its window.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "helper/test/capture_support.h"
#include "helper/test/desktop/background_app_test.h"

namespace {

using boost::json::object;
using helper_test::BackgroundAppTest;
using helper_test::DesktopSession;
using helper_test::minimizeWindow;
using helper_test::moveWindow;
using helper_test::ToolkitApp;
using namespace std::chrono_literals;

const ToolkitApp kChromium{"Chromium", "chromium", "Chromium", "Chromium",
                           "chromium --no-sandbox --no-first-run --disable-gpu "
                           "--user-data-dir={dir}/chromium file://{dir}/page.html"};

const ToolkitApp kCalculator{"Gtk4", "org.gnome.Calculator", "Calculator", "gnome-calculator",
                             "gnome-calculator"};
const ToolkitApp kMousepad{"Gtk3", "org.xfce.mousepad", "Mousepad", "Mousepad",
                           "mousepad {dir}/document.txt"};
const ToolkitApp kFeatherpad{
    "Qt5", "featherpad", "FeatherPad", "FeatherPad", "featherpad {dir}/document.txt", false};

// Where the calculator's window is moved: openbox puts a first window at the screen's top-left
// corner, where GTK 4's coordinates (measured from the window) and the screen's would agree.
constexpr std::int64_t kMovedX = 400;
constexpr std::int64_t kMovedY = 150;

// Editors whose text takes a caret, keys and text through accessibility, and whose view scrolls.
class EditorTest : public BackgroundAppTest, public ::testing::WithParamInterface<ToolkitApp> {
 protected:
  void SetUp() override {
    BackgroundAppTest::SetUp();
    if (!IsSkipped()) install(GetParam());
  }
};

// The text lands where the agent points, keys reach the caret, the view scrolls, and neither the
// pointer nor the active window moves.
TEST_P(EditorTest, TypingKeysAndScrollingReachABackgroundEditor) {
  const auto& app = GetParam();
  auto area = launch("AXTextArea");
  ASSERT_FALSE(area.empty());
  const auto before = parkElsewhere();
  const auto& frame = area.at("frame_px").as_array();
  const auto left = frame[0].as_int64() + 4;
  const auto top = frame[1].as_int64() + 4;

  // Two lines down first, so that text typed at the old caret would land on line three.
  result("key", args({{"combo", "down"}}));
  result("key", args({{"combo", "down"}}));
  auto typed = result("type", args({{"text", "AAA"}, {"x", left}, {"y", top}}));
  EXPECT_EQ(typed.at("path"), "ax") << app.toolkit << ": " << typed;
  EXPECT_TRUE(textValue().starts_with("AAAline one")) << app.toolkit << ": " << textValue();

  // The caret stands after the typed text: a backspace takes one A away.
  result("key", args({{"combo", "backspace"}}));
  expectTextStartingWith("AAline one");

  auto clicked = result("click", args({{"x", left}, {"y", top}}));
  EXPECT_EQ(clicked.at("op"), "caret") << app.toolkit << ": " << clicked;
  EXPECT_EQ(clicked.at("path"), "ax") << app.toolkit << ": " << clicked;

  // A double click has no accessibility equivalent: it goes out as sent button events, tried a
  // few times. Qt activates its window on such a press when it takes the press in the same batch
  // of events as the focus it was told of; the press waits for Qt to take in the focus first,
  // which a busy machine can still outrun, so there the probe is made active again afterwards.
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto raw = result("click", args({{"x", left + 20}, {"y", top}, {"count", 2}}));
    EXPECT_EQ(raw.at("path"), "cgevent") << app.toolkit << ": " << raw;
    std::this_thread::sleep_for(300ms);
    if (app.pressesKeepTheActiveWindow) {
      EXPECT_EQ(state(), before) << app.toolkit << ", double click " << attempt;
    }
  }
  if (!app.pressesKeepTheActiveWindow) parkElsewhere();

  const auto centreX = frame[0].as_int64() + frame[2].as_int64() / 2;
  const auto centreY = frame[1].as_int64() + frame[3].as_int64() / 2;
  auto shown = helper_test::decodeReplyImage(result("capture_window", args({})));
  auto scrolled = result("scroll", args({{"dy", 5}, {"x", centreX}, {"y", centreY}}));
  EXPECT_EQ(scrolled.at("path"), "ax") << app.toolkit << ": " << scrolled;
  std::this_thread::sleep_for(300ms);
  auto moved = helper_test::decodeReplyImage(result("capture_window", args({})));
  EXPECT_NE(shown.rgba, moved.rgba) << app.toolkit << ": the view did not move";

  EXPECT_EQ(state(), before) << app.toolkit;
}

// Text typed beyond the end of the first line goes in at that line's end, as given. Qt reports
// every line's characters at the first line's height, where a search among all of them ended at
// the end of the document; it takes the length of the text in UTF-16 units and inserted what lay
// in memory after a text shorter than its length in bytes.
TEST_P(EditorTest, TextTypedBeyondTheFirstLinesEndLandsThereAsGiven) {
  const auto& app = GetParam();
  auto area = launch("AXTextArea");
  ASSERT_FALSE(area.empty());
  const auto& frame = area.at("frame_px").as_array();
  const auto middleX = frame[0].as_int64() + frame[2].as_int64() / 2;
  // The first line in view, whatever another test scrolled.
  result("scroll", args({{"dy", -100}, {"x", middleX}, {"y", frame[1].as_int64() + 100}}));
  std::this_thread::sleep_for(300ms);
  auto typed =
      result("type", args({{"text", "Bé€"}, {"x", middleX}, {"y", frame[1].as_int64() + 4}}));
  EXPECT_EQ(typed.at("path"), "ax") << app.toolkit << ": " << typed;
  auto text = textValue();
  for (int attempt = 0; attempt < 30 && text.find("Bé€") == std::string::npos; ++attempt) {
    std::this_thread::sleep_for(100ms);
    text = textValue();
  }
  EXPECT_NE(text.find("line oneBé€\nline two\n"), std::string::npos) << app.toolkit << ": " << text;
}

INSTANTIATE_TEST_SUITE_P(Toolkits, EditorTest, ::testing::Values(kMousepad, kFeatherpad),
                         [](const auto& info) { return std::string(info.param.toolkit); });

class MinimizedWindowTest : public BackgroundAppTest,
                            public ::testing::WithParamInterface<ToolkitApp> {};

// A minimized window is listed as minimized, not as one on another desktop, whether its toolkit
// tells accessibility so (GTK 3) or not (GTK 4, Qt 5).
TEST_P(MinimizedWindowTest, IsListedAsMinimized) {
  install(GetParam());
  ASSERT_FALSE(launch("AXTextArea").empty());
  const auto shown = result("list_windows", args({})).at("windows").at(0).as_object();
  EXPECT_EQ(shown.at("is_minimized"), false) << shown;
  minimizeWindow(session(), shown.at("window_id").as_int64());

  object listed;
  for (int attempt = 0; attempt < 50; ++attempt) {
    listed = result("list_windows", args({})).at("windows").at(0).as_object();
    if (listed.at("is_minimized") == true) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(listed.at("window_id"), shown.at("window_id"));
  EXPECT_EQ(listed.at("is_minimized"), true) << listed;
  EXPECT_EQ(listed.at("is_off_space"), false) << listed;
}

INSTANTIATE_TEST_SUITE_P(Toolkits, MinimizedWindowTest,
                         ::testing::Values(kCalculator, kMousepad, kFeatherpad),
                         [](const auto& info) { return std::string(info.param.toolkit); });

using ChromiumTest = BackgroundAppTest;

// Launched by open_app, Chromium exposes its page; the caret goes to the point and a button is
// pressed through accessibility, without the pointer moving.
TEST_F(ChromiumTest, APageIsSeenAndPressedInTheBackground) {
  install(kChromium);
  auto area = launch("AXTextArea");
  ASSERT_FALSE(area.empty());
  auto button = waitForElement("AXButton", 5s, "Press me");
  ASSERT_FALSE(button.empty());
  const auto before = parkElsewhere();

  const auto& frame = area.at("frame_px").as_array();
  auto clicked =
      result("click", args({{"x", frame[0].as_int64() + 4}, {"y", frame[1].as_int64() + 4}}));
  EXPECT_EQ(clicked.at("op"), "caret") << clicked;
  EXPECT_EQ(clicked.at("path"), "ax") << clicked;

  const auto& box = button.at("frame_px").as_array();
  auto pressed = result("click", args({{"x", box[0].as_int64() + box[2].as_int64() / 2},
                                       {"y", box[1].as_int64() + box[3].as_int64() / 2}}));
  EXPECT_EQ(pressed.at("path"), "ax") << pressed;
  EXPECT_EQ(pressed.at("op"), "AXPress") << pressed;
  std::string title;
  for (int attempt = 0; attempt < 50 && !title.starts_with("pressed"); ++attempt) {
    auto windows = result("list_windows", args({})).at("windows").as_array();
    title = windows.empty() ? "" : std::string(windows.front().at("title").as_string());
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(title.starts_with("pressed")) << title;
  // Chromium asks for activation when accessibility first moves its focus into the page while
  // it believes its window inactive (the caret placed above, in a freshly started browser).
  EXPECT_EQ(state(), before);

  // A double click goes out as sent button events, told the focus as for keys.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto raw = result(
        "click",
        args({{"x", frame[0].as_int64() + 20}, {"y", frame[1].as_int64() + 8}, {"count", 2}}));
    EXPECT_EQ(raw.at("path"), "cgevent") << raw;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(state(), before) << "double click " << attempt;
  }
}

// Typed text and the wheel reach the page in the background as genuine input devices' events
// (the text area takes no text through accessibility), and Chromium keeps running.
TEST_F(ChromiumTest, TypedTextAndTheWheelReachABackgroundPage) {
  install(kChromium);
  auto area = launch("AXTextArea");
  ASSERT_FALSE(area.empty());
  const auto& frame = area.at("frame_px").as_array();
  const auto before = parkElsewhere();
  // The caret goes to the start of the text.
  result("click", args({{"x", frame[0].as_int64() + 4}, {"y", frame[1].as_int64() + 4}}));

  // "é" has no key on the keyboard map: it is typed through a key mapped for it.
  auto typed = result("type", args({{"text", "Typed é "}, {"target", "focused"}}));
  EXPECT_EQ(typed.at("path"), "cgevent") << typed;
  EXPECT_EQ(typed.at("role"), "AXTextArea") << typed;
  expectTextStartingWith("Typed é line one");

  const auto centreX = frame[0].as_int64() + frame[2].as_int64() / 2;
  const auto centreY = frame[1].as_int64() + frame[3].as_int64() / 2;
  auto shown = helper_test::decodeReplyImage(result("capture_window", args({})));
  result("scroll", args({{"dy", 5}, {"x", centreX}, {"y", centreY}}));
  std::this_thread::sleep_for(300ms);
  auto moved = helper_test::decodeReplyImage(result("capture_window", args({})));
  EXPECT_NE(shown.rgba, moved.rgba) << "the page did not scroll";

  EXPECT_EQ(state(), before);
  EXPECT_FALSE(result("list_windows", args({})).at("windows").as_array().empty())
      << "Chromium ended";
}

class CalculatorTest : public BackgroundAppTest {
 protected:
  // Launches the calculator and moves its window to (x, y); its bounds there.
  object launchMoved(std::int64_t x, std::int64_t y) {
    install(kCalculator);
    if (launch("AXButton").empty()) return {};
    auto window = [&] { return result("list_windows", args({})).at("windows").at(0).as_object(); };
    moveWindow(session(), window().at("window_id").as_int64(), x, y);
    for (int attempt = 0; attempt < 50 && window().at("bounds").at("x") != x; ++attempt) {
      std::this_thread::sleep_for(100ms);
    }
    const auto bounds = window().at("bounds").as_object();
    EXPECT_EQ(bounds.at("x"), x) << bounds;
    return bounds;
  }

  std::string showsAfterAWhile(const std::string& text) {
    for (int attempt = 0; attempt < 30 && textValue() != text; ++attempt) {
      std::this_thread::sleep_for(100ms);
    }
    return textValue();
  }
};

// GTK 4 takes no sent input at all, only accessibility: its elements are placed on the screen
// inside their window wherever that is, its buttons are pressed and its display written through
// accessibility.
TEST_F(CalculatorTest, ButtonsArePressedAndTheDisplayWrittenInTheBackground) {
  const auto bounds = launchMoved(kMovedX, kMovedY);
  ASSERT_FALSE(bounds.empty());
  // Its buttons carry their label as name and description.
  auto seven = waitForElement("AXButton", 5s, "7 7");
  auto equals = waitForElement("AXButton", 5s, "= =");
  ASSERT_FALSE(seven.empty() || equals.empty());
  const auto before = parkElsewhere();

  auto centre = [&](const object& element) {
    const auto& frame = element.at("frame_px").as_array();
    EXPECT_GE(frame[0].as_int64(), 0) << element;
    EXPECT_GE(frame[1].as_int64(), 0) << element;
    EXPECT_LE(frame[0].as_int64() + frame[2].as_int64(), bounds.at("w").as_int64()) << element;
    EXPECT_LE(frame[1].as_int64() + frame[3].as_int64(), bounds.at("h").as_int64()) << element;
    return args({{"x", frame[0].as_int64() + frame[2].as_int64() / 2},
                 {"y", frame[1].as_int64() + frame[3].as_int64() / 2}});
  };
  auto pressed = result("click", centre(seven));
  EXPECT_EQ(pressed.at("path"), "ax") << pressed;
  EXPECT_EQ(pressed.at("op"), "AXPress") << pressed;
  EXPECT_EQ(showsAfterAWhile("7"), "7");

  // Text typed at the end of the display goes in through EditableText, after the caret was put
  // there through the Text interface.
  auto display = waitForElement("AXTextArea", 5s);
  ASSERT_FALSE(display.empty());
  const auto& box = display.at("frame_px").as_array();
  auto typed = result("type", args({{"text", "+2"},
                                    {"x", box[0].as_int64() + box[2].as_int64() - 4},
                                    {"y", box[1].as_int64() + box[3].as_int64() / 2}}));
  EXPECT_EQ(typed.at("path"), "ax") << typed;
  EXPECT_EQ(showsAfterAWhile("7+2"), "7+2");
  pressed = result("click", centre(equals));
  EXPECT_EQ(pressed.at("op"), "AXPress") << pressed;
  EXPECT_EQ(showsAfterAWhile("9"), "9");

  EXPECT_EQ(state(), before);
}

// GTK 4 reads keys only through XInput 2: raw typed text and keys reach it in the background as
// genuine input devices' events, which need a part of the window that shows (beside the probe
// here). The text goes in at a point of the window outside its display (no text element there,
// so as key strokes).
TEST_F(CalculatorTest, TypedTextAndKeysReachItInTheBackground) {
  const auto probe = probeWindow();
  const auto bounds = launchMoved(bound(probe, "x") + bound(probe, "w") + 20, kMovedY);
  ASSERT_FALSE(bounds.empty());
  const auto before = parkElsewhere();

  result("key", args({{"combo", "escape"}}));
  EXPECT_EQ(showsAfterAWhile(""), "");
  auto typed = result("type", args({{"text", "12+3"}, {"x", 8}, {"y", 8}}));
  EXPECT_EQ(typed.at("path"), "cgevent") << typed;
  EXPECT_EQ(showsAfterAWhile("12+3"), "12+3");
  result("key", args({{"combo", "return"}}));
  EXPECT_EQ(showsAfterAWhile("15"), "15");

  EXPECT_EQ(state(), before);
}

}  // namespace
