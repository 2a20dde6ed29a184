// Key combinations and slicing, called directly; target resolution through the built helper.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "helper/chunked.h"
#include "helper/key_combos.h"
#include "helper/protocol/helper_error.h"
#include "helper/test/support/sim_desktop.h"

namespace {

using helper::HelperError;
using helper::parseCombo;

constexpr platform::EventFlags kCmd = platform::kEventFlagMaskCommand;
constexpr platform::EventFlags kShift = platform::kEventFlagMaskShift;
constexpr platform::EventFlags kOption = platform::kEventFlagMaskAlternate;
constexpr platform::EventFlags kControl = platform::kEventFlagMaskControl;

// Code 0 is a real key, the A of "Cmd+A", so it cannot serve as a mark for "no key".
struct ComboCase {
  const char* combo;
  std::uint16_t code;
  platform::EventFlags flags;
};

// Names match in either case, and several have synonyms: "return" and "enter" both give 36, "alt"
// and "option" the same flag. Modifiers may come in any order, since their flags are combined with
// a bitwise or.
TEST(ParseCombo, MapsKeysAndModifiers) {
  const ComboCase cases[] = {
      {"Cmd+A", 0, kCmd},
      {"cmd+shift+z", 6, kCmd | kShift},
      {"cmd+a+c", 8, kCmd},  // a later key replaces an earlier one
      {"return", 36, 0},
      {"enter", 36, 0},
      {"ESC", 53, 0},
      {"delete", 51, 0},
      {"forwarddelete", 117, 0},
      {"command+option+control+tab", 48, kCmd | kOption | kControl},
      {"alt+ctrl+space", 49, kOption | kControl},
      {"++shift++left+", 123, kShift},  // empty pieces are dropped
      {"up", 126, 0},
      {"down", 125, 0},
      {"right", 124, 0},
      {"cmd+v", 9, kCmd},
      {"cmd+x", 7, kCmd},
      {"tab", 48, 0},
  };
  for (const auto& c : cases) {
    // The checks do not stop the loop, so one run reports every wrong row, each named by its
    // combination.
    const auto [code, flags] = parseCombo(c.combo);
    EXPECT_EQ(code, c.code) << c.combo;
    EXPECT_EQ(flags, c.flags) << c.combo;
  }
}

TEST(ParseCombo, RefusesUnmappedKeysNamingTheCombinationAsGiven) {
  // Each entry fails for its own reason: "cmd" and "shift+ctrl" hold modifiers without a key,
  // "Cmd+S" and "f5" name keys that are not supported, the spaces in "cmd + a" are not trimmed,
  // and "" and "+" leave no pieces at all.
  for (const char* combo : {"cmd", "Cmd+S", "f5", "cmd + a", "", "+", "shift+ctrl"}) {
    try {
      parseCombo(combo);
      // Reached only when parseCombo returns normally. An exception of another type is not caught
      // here and fails the test by itself.
      ADD_FAILURE() << "no error for '" << combo << "'";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.code, "key_not_mapped");
      // The combination is quoted with its original case, "Cmd+S" and not "cmd+s", so the message
      // must be built from the input and not from a lowered copy.
      EXPECT_EQ(e.message, std::string("unsupported key '") + combo +
                               "' (supported: return, escape, backspace, delete, tab, space, "
                               "arrows, cmd+a/c/v/x/z)");
    }
  }
}

TEST(KeyCodes, HoldsEighteenRows) {
  // Adding or removing a key changes this count. The supported keys listed in the error message
  // are plain text in the test above and need their own update.
  EXPECT_EQ(helper::keyCodes.size(), 18u);
}

TEST(Chunked, SlicesWithTheRemainderLast) {
  const std::vector<int> items{1, 2, 3, 4, 5};
  using Slices = std::vector<std::vector<int>>;
  // The parentheses around the expected slices keep the macro from splitting its arguments at the
  // commas inside the braces.
  EXPECT_EQ(helper::chunked(std::span<const int>(items), 2), (Slices{{1, 2}, {3, 4}, {5}}));
  EXPECT_EQ(helper::chunked(std::span<const int>(items), 5), (Slices{{1, 2, 3, 4, 5}}));
  // A size beyond the five items gives one short slice, without padding.
  EXPECT_EQ(helper::chunked(std::span<const int>(items), 20), (Slices{{1, 2, 3, 4, 5}}));
  // Empty input gives no slices, not one empty slice.
  EXPECT_TRUE(helper::chunked(std::span<const int>(), 20).empty());
}

// Target arguments, through "click" on a window at (100, 100) of a scale-2 screen.
class ResolveTarget : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts with its own folder and no
  // events from another.
  void SetUp() override { desktop.setSceneFile(HELPER_TEST_SCENES "/click_controls.json"); }
  helper_test::SimDesktop desktop;
};

TEST_F(ResolveTarget, MissingCoordinatesOrOtherTargetsAreRefused) {
  // In turn: no target at all, y missing, x missing, a number given as a string, and a target word
  // with the wrong case or a trailing space. The word must match exactly.
  const char* cases[] = {
      R"({"bundleId":"com.example.app"})",
      R"({"bundleId":"com.example.app","x":10})",
      R"({"bundleId":"com.example.app","y":10})",
      R"({"bundleId":"com.example.app","x":"10","y":10})",
      R"({"bundleId":"com.example.app","target":"Focused"})",
      R"({"bundleId":"com.example.app","target":"focused "})",
  };
  for (const char* args : cases) {
    const auto reply = desktop.reply("click", boost::json::parse(args).as_object());
    EXPECT_EQ(reply.at("code"), "bad_args") << args;
    EXPECT_EQ(reply.at("error"), "x,y (window-local px) or target:'focused' required") << args;
  }
  // All six runs share one event log, so a single check after the loop covers them all.
  EXPECT_TRUE(desktop.events().empty());
}

TEST_F(ResolveTarget, PixelsBecomeGlobalPointsAtTheWindowsScale) {
  // (401, 51) px at scale 2 is (300.5, 125.5) in global points: empty window space.
  const auto reply = desktop.reply(
      "click", {{"bundleId", "com.example.app"}, {"x", 401}, {"y", 51}, {"count", 2}});
  // A refusal stops the test here, before the events are read. The window's origin is added after
  // scaling: 100 + 401 / 2 = 300.5 and 100 + 51 / 2 = 125.5. Odd pixels are used so that a
  // whole-number division, giving 300 and 125, would show.
  ASSERT_EQ(reply.at("ok"), true) << reply;
  const auto events = desktop.events();
  ASSERT_FALSE(events.empty());
  // Halves are exact in binary, so comparing without a tolerance is sound.
  EXPECT_EQ(events[0].at("x").to_number<double>(), 300.5);
  EXPECT_EQ(events[0].at("y").to_number<double>(), 125.5);
  EXPECT_EQ(events[0].at("target").to_number<int>(), 501);
}

TEST_F(ResolveTarget, FocusedElementWithoutFrameHasNoPoint) {
  // The focused group has no frame and no action: no point to click, so nothing can be done.
  const auto reply =
      desktop.reply("click", {{"bundleId", "com.example.app"}, {"target", "focused"}});
  // The code is not "bad_args": the target word was accepted, and the click failed only later, for
  // want of anything to act on.
  EXPECT_EQ(reply.at("code"), "unsupported_canvas");
  EXPECT_EQ(reply.at("error"), "no accessibility action at this point and raw input is disabled");
  EXPECT_TRUE(desktop.events().empty());
}

// Uses another application of the same scene. Having no focused element gets its own code, apart
// from a focused element that cannot be clicked.
TEST_F(ResolveTarget, NoFocusedElement) {
  const auto reply =
      desktop.reply("click", {{"bundleId", "com.example.canvas"}, {"target", "focused"}});
  EXPECT_EQ(reply.at("code"), "no_focused_element");
  EXPECT_EQ(reply.at("error"), "the app has no focused UI element");
}

}  // namespace
