// "type" and "key" through the built helper. The editor's window lies at (100, 100) of a
// scale-2 screen: pixel (x, y) is the global point (100 + x/2, 100 + y/2).
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "helper/test/action_events.h"
#include "helper/test/support/sim_desktop.h"

namespace {

using boost::json::object;
using helper_test::eventTypes;
using helper_test::recordsOf;

constexpr char kWouldReplace[] =
    "positional insert (set AXSelectedText) didn't take here; the only fallback replaces the "
    "WHOLE field, which is not empty \u2014 retry with overwrite_existing: true";

class Type : public ::testing::Test {
 protected:
  void SetUp() override { desktop.setSceneFile(HELPER_TEST_SCENES "/typing_fields.json"); }

  // Takes the arguments by value, so the default app is added to a copy. A test for a missing
  // "bundleId" has to call desktop.reply() directly, as this function would fill it in.
  object type(object args) {
    if (!args.contains("bundleId")) args["bundleId"] = "com.example.editor";
    return desktop.reply("type", args);
  }
  // Reads the log again at each call and returns what has gathered since the last clearLog(),
  // across several runs if there were any.
  std::vector<object> inputEvents() const { return recordsOf(desktop.events(), "event"); }
  std::vector<object> writes() const { return recordsOf(desktop.events(), "write"); }
  // Removing a log that does not exist yet is no error, so this may come before the first run.
  void clearLog() const { std::filesystem::remove(desktop.eventLog()); }

  helper_test::SimDesktop desktop;
};

// The whole "result" object is compared, so an extra or missing member fails the test. Writes of
// the whole value also report "previous", which those tests add to this object themselves.
object axResult(std::string_view op, std::string_view role) {
  return {{"path", "ax"}, {"op", op}, {"role", role}, {"unverified", false}};
}

// Raw input is reported as unverified, unlike the accessibility writes above. The role is still
// that of the element found at the target, or "(none)".
object rawResult(std::string_view role) {
  return {{"path", "cgevent"}, {"op", "type"}, {"role", role}, {"unverified", true}};
}

TEST_F(Type, InsertsAtTheCaretAfterACaretClick) {
  // The log is cleared in each round because the checks below use fixed positions and a total of
  // three records.
  for (bool allowRaw : {true, false}) {
    clearLog();
    const auto reply = type({{"x", 100}, {"y", 40}, {"text", "hi"}, {"allow_raw", allowRaw}});
    EXPECT_EQ(reply.at("result"), axResult("set AXSelectedText", "AXTextField"));
    const auto log = desktop.events();
    // The caret click goes out whatever "allow_raw" says, then the write 80 ms later.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(eventTypes(recordsOf(log, "event")), (std::vector<std::int64_t>{1, 2}));
    // Pixel (100, 40) becomes 100 + 100/2 = 150 and 100 + 40/2 = 120.
    EXPECT_EQ(log[0].at("x").to_number<double>(), 150);
    EXPECT_EQ(log[0].at("y").to_number<double>(), 120);
    EXPECT_EQ(log[2].at("kind"), "write");
    EXPECT_EQ(log[2].at("attribute"), "AXSelectedText");
    EXPECT_EQ(log[2].at("value"), "hi");
    // The bound lies 10 ms below the nominal pause to leave some slack in the measured times.
    EXPECT_GE(helper_test::millisBetween(log[1], log[2]), 70);
  }
}

TEST_F(Type, FieldIgnoringSelectedTextFallsBackToTheWholeValueWhenEmpty) {
  const auto reply = type({{"x", 100}, {"y", 100}, {"text", "hi"}});
  auto expected = axResult("set AXValue", "AXTextField");
  expected["previous"] = "";
  EXPECT_EQ(reply.at("result"), expected);
  const auto w = writes();
  // The attempt that had no effect is logged too, so the fallback is the second write.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].at("attribute"), "AXValue");
}

TEST_F(Type, WholeValueFallbackOverNonEmptyFieldNeedsOverwriteExisting) {
  const auto refused = type({{"x", 100}, {"y", 160}, {"text", "new"}});
  EXPECT_EQ(refused.at("code"), "would_replace_content");
  EXPECT_EQ(refused.at("error"), kWouldReplace);
  // Has to run before the second request, whose permitted AXValue write goes to the same log. A
  // logged attempt at AXSelectedText is fine here; only replacing the whole field is ruled out.
  for (const auto& w : writes()) EXPECT_NE(w.at("attribute"), "AXValue");

  const auto allowed =
      type({{"x", 100}, {"y", 160}, {"text", "new"}, {"overwrite_existing", true}});
  auto expected = axResult("set AXValue", "AXTextField");
  // The old content comes back in the reply, so a caller can see what was overwritten.
  expected["previous"] = "old text";
  EXPECT_EQ(allowed.at("result"), expected);
}

TEST_F(Type, ReplaceModeWritesTheWholeValue) {
  const auto reply = type({{"x", 60}, {"y", 374}, {"text", "new"}, {"mode", "replace"}});
  auto expected = axResult("set AXValue (replace)", "AXTextField");
  expected["previous"] = "keep me";
  EXPECT_EQ(reply.at("result"), expected);
  EXPECT_TRUE(inputEvents().empty());  // no caret click in "replace" mode
  const auto w = writes();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].at("element"), "full");
}

TEST_F(Type, PreviousIsCutToFiveHundredCharacters) {
  // 600 characters, each an "e" with a combining accent (two scalars).
  const auto reply = type({{"x", 300}, {"y", 374}, {"text", "x"}, {"mode", "replace"}});
  std::string expected;
  // 500 characters are 1000 scalars or 1500 bytes of UTF-8. A cut that counted scalars would keep
  // only 250 of these characters, and one that counted bytes could split a character.
  for (int i = 0; i < 500; ++i) expected += "e\u0301";
  EXPECT_EQ(reply.at("result").at("previous").as_string(), expected);
}

// The search for a text field goes one level below the element at the point and no deeper.
TEST_F(Type, DirectChildTextFieldIsFoundButNotAGrandchild) {
  const auto child = type({{"x", 60}, {"y", 230}, {"text", "a"}});
  EXPECT_EQ(child.at("result"), axResult("set AXSelectedText", "AXTextField"));
  EXPECT_EQ(writes().at(0).at("element"), "child");

  clearLog();
  // Raw input is switched off so that the failed search shows as an error; otherwise the helper
  // would go on to type with key events.
  const auto grandchild = type({{"x", 60}, {"y", 310}, {"text", "a"}, {"allow_raw", false}});
  EXPECT_EQ(grandchild.at("code"), "unsupported_not_text");
  EXPECT_EQ(grandchild.at("error"), "no text element at the target and raw input is disabled");
  EXPECT_TRUE(desktop.events().empty());
}

// The point is (360, 310) in global points. The focused element is preferred when its frame
// contains the point.
TEST_F(Type, FocusedFieldCoveringThePointTakesTheText) {
  const auto reply = type({{"x", 520}, {"y", 420}, {"text", "a"}});
  EXPECT_EQ(reply.at("result"), axResult("set AXSelectedText", "AXTextArea"));
  EXPECT_EQ(writes().at(0).at("element"), "focused");
}

TEST_F(Type, FocusedTargetNeverClicks) {
  const auto reply = type({{"target", "focused"}, {"text", "a"}});
  EXPECT_EQ(reply.at("result"), axResult("set AXSelectedText", "AXTextArea"));
  EXPECT_TRUE(inputEvents().empty());

  clearLog();
  // This app offers no text element, so "replace" cannot write a value and has to select
  // everything by keyboard before typing.
  const auto raw = type({{"bundleId", "com.example.focusraw"},
                         {"target", "focused"},
                         {"text", "ab"},
                         {"mode", "replace"}});
  EXPECT_EQ(raw.at("result"), rawResult("(none)"));
  // Command-A, then the text: no mouse event at all.
  EXPECT_EQ(eventTypes(inputEvents()), (std::vector<std::int64_t>{10, 11, 10, 11}));
}

TEST_F(Type, RawTypingClicksThenSendsTheTextInRunsOfTwentyScalars) {
  // The emoji is one scalar but two UTF-16 units, so the last run holds 5 scalars and 6 units.
  const std::string text = std::string(44, 'a') + "\U0001F600";  // 45 scalars, 46 units
  const auto reply =
      type({{"bundleId", "com.example.canvas"}, {"x", 100}, {"y", 100}, {"text", text}});
  EXPECT_EQ(reply.at("result"), rawResult("(none)"));
  const auto events = inputEvents();
  // A click, then one key down and key up for each of the three runs. The check is fatal because
  // the loop below reads up to index 7.
  ASSERT_EQ(eventTypes(events), (std::vector<std::int64_t>{1, 2, 10, 11, 10, 11, 10, 11}));
  EXPECT_EQ(events[0].at("x").to_number<double>(), 650);
  // The two pauses add up to 180 ms; the bound leaves 30 ms of slack.
  EXPECT_GE(helper_test::millisBetween(events[1], events[2]), 150);  // 60 ms + 120 ms
  const std::size_t units[] = {20, 20, 6};
  const std::string runs[] = {std::string(20, 'a'), std::string(20, 'a'),
                              std::string(4, 'a') + "\U0001F600"};
  for (std::size_t run = 0; run < 3; ++run) {
    // Run 0 is events 2 and 3, run 1 is 4 and 5, run 2 is 6 and 7. Both halves of a pair carry the
    // same text.
    for (const auto& e : {events[2 + 2 * run], events[3 + 2 * run]}) {
      // The key code stays 0 whatever is typed; the characters travel in the event's text.
      EXPECT_EQ(e.at("keyCode").to_number<int>(), 0);
      EXPECT_EQ(e.at("flags").to_number<int>(), 0);
      EXPECT_EQ(e.at("target").to_number<int>(), 602);
      EXPECT_EQ(e.at("units").to_number<std::size_t>(), units[run]);
      EXPECT_EQ(e.at("text").as_string(), runs[run]);
    }
  }
  EXPECT_GE(helper_test::millisBetween(events[3], events[4]), 12);  // 15 ms per run
}

TEST_F(Type, EmojiIsOneRunOfTwoUnits) {
  const auto reply =
      type({{"bundleId", "com.example.canvas"}, {"x", 100}, {"y", 100}, {"text", "\U0001F600"}});
  const auto events = inputEvents();
  // Two events for the click and two for the single run, so the surrogate pair is not split over
  // two events.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].at("units").to_number<int>(), 2);
  EXPECT_EQ(events[2].at("text").as_string(), "\U0001F600");
}

// The field is found, so its role is reported, but the text has to go in as raw input. The order
// matters: the click gives the field the focus, Command-A selects the old content, and the typed
// text then replaces it.
TEST_F(Type, RawReplaceSelectsAllFirstWhenTheValueCannotBeWritten) {
  const auto reply = type({{"x", 520}, {"y", 40}, {"text", "z"}, {"mode", "replace"}});
  EXPECT_EQ(reply.at("result"), rawResult("AXTextField"));
  const auto events = inputEvents();
  ASSERT_EQ(eventTypes(events), (std::vector<std::int64_t>{1, 2, 10, 11, 10, 11}));
  EXPECT_EQ(events[2].at("keyCode").to_number<int>(), 0);
  // Key code 0 with this flag is the stroke that the "key" command sends for "Cmd+A".
  EXPECT_EQ(events[2].at("flags").to_number<int>(), 0x100000);
  EXPECT_EQ(events[2].at("text").as_string(), "");
  EXPECT_EQ(events[3].at("flags").to_number<int>(), 0x100000);
  EXPECT_EQ(events[4].at("text").as_string(), "z");
  // The flag has to be gone again by now, or the text would arrive as a Command shortcut.
  EXPECT_EQ(events[4].at("flags").to_number<int>(), 0);
}

// The same app and point as in the raw typing test. With "allow_raw" off not even the caret click
// goes out, so a refusal leaves the app untouched.
TEST_F(Type, NoTextElementWithoutRawInputSendsNothing) {
  const auto reply = type({{"bundleId", "com.example.canvas"},
                           {"x", 100},
                           {"y", 100},
                           {"text", "a"},
                           {"allow_raw", false}});
  EXPECT_EQ(reply.at("code"), "unsupported_not_text");
  EXPECT_TRUE(desktop.events().empty());
}

TEST_F(Type, RequiredArguments) {
  // A "text" that is not a string is treated like a missing one.
  for (const char* args : {R"({"text":"a","x":1,"y":1})", R"({"bundleId":"com.example.editor"})",
                           R"({"bundleId":"com.example.editor","text":5})"}) {
    const auto reply = desktop.reply("type", boost::json::parse(args).as_object());
    EXPECT_EQ(reply.at("code"), "bad_args") << args;
    EXPECT_EQ(reply.at("error"), "bundleId and text required") << args;
  }
  // With app and text present the check moves on to the target, which has an error of its own.
  EXPECT_EQ(type({{"text", "a"}}).at("error"),
            "x,y (window-local px) or target:'focused' required");
}

// Takes over the scene and the log helpers from Type, under a suite name of its own.
class Key : public Type {};

TEST_F(Key, SendsTheStrokeWithItsFlags) {
  const auto reply = desktop.reply("key", {{"bundleId", "com.example.canvas"}, {"combo", "Cmd+A"}});
  // The reply repeats the combination as it was given, capitals included, although matching
  // ignores case.
  EXPECT_EQ(reply.at("result"),
            (object{{"path", "cgevent"}, {"op", "key"}, {"combo", "Cmd+A"}, {"unverified", true}}));
  const auto events = inputEvents();
  ASSERT_EQ(eventTypes(events), (std::vector<std::int64_t>{10, 11}));
  for (const auto& e : events) {
    EXPECT_EQ(e.at("keyCode").to_number<int>(), 0);
    EXPECT_EQ(e.at("flags").to_number<int>(), 0x100000);
    EXPECT_EQ(e.at("target").to_number<int>(), 602);
  }
  // The key is held down for a moment, so down and up do not arrive together.
  EXPECT_GE(helper_test::millisBetween(events[0], events[1]), 15);
}

TEST_F(Key, Errors) {
  const auto unmapped =
      desktop.reply("key", {{"bundleId", "com.example.canvas"}, {"combo", "cmd+s"}});
  EXPECT_EQ(unmapped.at("code"), "key_not_mapped");
  EXPECT_EQ(unmapped.at("error"),
            "unsupported key 'cmd+s' (supported: return, escape, backspace, delete, tab, space, "
            "arrows, cmd+a/c/v/x/z)");
  // Either missing argument gives the same message, which names both.
  EXPECT_EQ(desktop.reply("key", {{"combo", "return"}}).at("error"), "bundleId and combo required");
  EXPECT_EQ(desktop.reply("key", {{"bundleId", "com.example.canvas"}}).at("error"),
            "bundleId and combo required");
  EXPECT_EQ(
      desktop.reply("key", {{"bundleId", "com.example.gone"}, {"combo", "return"}}).at("code"),
      "app_not_running");
  // None of the failed requests above left a record, so each was refused before any input was
  // sent.
  EXPECT_TRUE(desktop.events().empty());
}

}  // namespace
