// Display-level mouse and keyboard input, through the built helper on the simulated desktop.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "helper/display_keys.h"
#include "helper/test/display_key_table.h"
#include "helper/test/scene_requests.h"

namespace {

using boost::json::object;
using boost::json::parse;
using helper_test::Request;
using helper_test::runRequests;
using helper_test::SceneRun;

// Each modifier is a bit of its own, so combinations are formed with "|": Command and Shift
// together are 0x120000. The tests compare the complete flags value, so a stray extra modifier
// fails as well.
constexpr std::int64_t kShift = 0x20000;
constexpr std::int64_t kControl = 0x40000;
constexpr std::int64_t kOption = 0x80000;
constexpr std::int64_t kCommand = 0x100000;

// Event types.
constexpr std::int64_t kLeftDown = 1, kLeftUp = 2, kMoved = 5, kDragged = 6, kKeyDown = 10,
                       kKeyUp = 11, kScroll = 22, kOtherDown = 25, kOtherUp = 26;

// Both readers throw when the key is missing, which fails the test at once. This one also throws
// for a number with a fraction, so a value that should be whole can't be cut off unnoticed.
std::int64_t integer(const object& o, const char* key) {
  return o.at(key).to_number<std::int64_t>();
}
double number(const object& o, const char* key) {
  return o.at(key).to_number<double>();
}

// Adds the quotes and escapes the content, so that a key name such as a quotation mark or a
// backslash still makes a valid request.
std::string jsonString(const std::string& text) {
  return boost::json::serialize(boost::json::value(text));
}

// Runs the requests in one helper process with no scene description and checks what a good run has
// in common: exit code 0, an empty standard error and one reply per request. EXPECT is used
// because the fatal ASSERT macros work only in functions that return void.
SceneRun runOnEmptyDesktop(const std::vector<Request>& requests) {
  auto run = runRequests("", requests);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.replies.size(), requests.size());
  return run;
}

// Compares parsed JSON and not text, so the order of members doesn't matter: "repeat" may stand
// before or after "combo". An extra or missing member does count as a difference.
void expectResult(const object& reply, const std::string& result) {
  EXPECT_EQ(reply.at("ok"), true) << boost::json::serialize(reply);
  EXPECT_EQ(reply.at("result"), parse(result)) << boost::json::serialize(reply);
}

// The message is compared in full as well as the code, so a change of wording in the helper has to
// be made here too.
void expectFailure(const object& reply, const std::string& code, const std::string& message) {
  EXPECT_EQ(reply.at("ok"), false) << boost::json::serialize(reply);
  EXPECT_EQ(reply.at("code"), code.c_str()) << boost::json::serialize(reply);
  EXPECT_EQ(reply.at("error"), message.c_str()) << boost::json::serialize(reply);
}

// Every display event goes to the HID tap.
void expectAllAtHidTap(const std::vector<object>& events) {
  for (const auto& e : events) EXPECT_EQ(e.at("target"), "hid");
}

// Checks one mouse event completely. The trace prints the event with any failure, since the same
// helper is called from loops. The flags default to 0, so calls that don't name modifiers also
// prove that none are set.
void expectMouse(const object& e, std::int64_t type, double x, double y, std::int64_t button,
                 std::int64_t clickState, std::int64_t flags = 0) {
  SCOPED_TRACE(boost::json::serialize(e));
  EXPECT_EQ(integer(e, "type"), type);
  EXPECT_DOUBLE_EQ(number(e, "x"), x);
  EXPECT_DOUBLE_EQ(number(e, "y"), y);
  EXPECT_EQ(integer(e, "button"), button);
  EXPECT_EQ(integer(e, "clickState"), clickState);
  EXPECT_EQ(integer(e, "flags"), flags);
}

// The difference of two event times in milliseconds, positive when "to" comes later. The tests
// mostly set lower limits a little under the intended pause, because an upper limit would depend
// on how busy the machine is.
double gapMs(const object& from, const object& to) {
  return number(to, "t") - number(from, "t");
}

TEST(DisplayKeyTable, HoldsExactlyTheListedKeys) {
  // Built from the tests' own list, not from the helper's table, so a wrong code in the helper
  // can't confirm itself.
  helper::DisplayKeyTable expected;
  for (const auto& key : helper_test::expectedDisplayKeys()) {
    expected.emplace(key.name, helper::DisplayKey{key.code, key.shifted});
  }
  // The loop below goes through the expected names and so would not notice an additional one in
  // the helper. The fixed size closes that gap; adding a key means changing the list and both
  // counts of 141.
  ASSERT_EQ(helper::displayKeyCodes.size(), 141u);
  for (const auto& [name, key] : expected) {
    SCOPED_TRACE(name);
    const auto found = helper::displayKeyCodes.find(name);
    // Fatal, because the iterator is dereferenced in the next lines.
    ASSERT_NE(found, helper::displayKeyCodes.end());
    EXPECT_EQ(found->second.code, key.code);
    EXPECT_EQ(found->second.needsShift, key.needsShift);
  }
}

// Sends each name through the built helper, where the test above looks only at the table. All
// requests go into one run, so the 141 keys give 282 events in request order.
TEST(DisplayKeyTable, EveryNamePressesItsKey) {
  const auto keys = helper_test::expectedDisplayKeys();
  ASSERT_EQ(keys.size(), 141u);
  std::vector<Request> requests;
  for (const auto& key : keys)
    requests.push_back({"display_key", R"({"combo":)" + jsonString(key.name) + "}"});
  const auto run = runOnEmptyDesktop(requests);
  const auto events = run.events();
  // Fatal, because the loop finds a key's events by position: key i has its press at 2i and its
  // release at 2i + 1. One event too many or too few would shift all that follow.
  ASSERT_EQ(events.size(), 2 * keys.size());
  expectAllAtHidTap(events);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i].name);
    expectResult(run.replies[i],
                 R"({"ok":true,"repeat":1,"combo":)" + jsonString(keys[i].name) + "}");
    const auto& down = events[2 * i];
    const auto& up = events[2 * i + 1];
    EXPECT_EQ(integer(down, "type"), kKeyDown);
    EXPECT_EQ(integer(up, "type"), kKeyUp);
    for (const auto* e : {&down, &up}) {
      EXPECT_EQ(integer(*e, "keyCode"), keys[i].code);
      // A key that needs Shift carries it as a flag on both its press and its release. There is no
      // separate event for the Shift key, as the count of two events per key shows.
      EXPECT_EQ(integer(*e, "flags"), keys[i].shifted ? kShift : 0);
    }
  }
}

// Covers how a combination is taken apart into one key and a set of flags. Each case posts just
// two events, so modifiers appear as flags and are not pressed as keys of their own.
TEST(DisplayKey, Combinations) {
  struct Case {
    std::string combo;
    std::int64_t code;
    std::int64_t flags;
  };
  // Names ignore case and surrounding spaces, but a single "A" adds Shift. In "cmd++" the last
  // plus is the key, and in "a+b" the later key wins. With modifiers alone one of them is pressed
  // and all set their flags: "alt+control" presses 58, its first, and "ctrl+cmd" 55, its last, so
  // position doesn't decide. "super", "meta" and "win" all mean Command.
  const std::vector<Case> cases = {
      {"cmd+shift+4", 21, kCommand | kShift},
      {"ctrl+A", 0, kControl | kShift},
      {"cmd+?", 44, kCommand | kShift},
      {"cmd++", 24, kCommand | kShift},
      {"+", 24, kShift},
      {"shift", 56, kShift},
      {"f5", 96, 0},
      {"Page_Down", 121, 0},
      {"delete", 117, 0},
      {" Command + Option + Return ", 36, kCommand | kOption},
      {"super+meta+win+a", 0, kCommand},
      {"alt+control", 58, kOption | kControl},
      {"ctrl+cmd", 55, kCommand | kControl},
      {"a+b", 11, 0},
      {"CMD+F5", 96, kCommand},
  };
  std::vector<Request> requests;
  for (const auto& c : cases)
    requests.push_back({"display_key", R"({"combo":)" + jsonString(c.combo) + "}"});
  const auto run = runOnEmptyDesktop(requests);
  const auto events = run.events();
  ASSERT_EQ(events.size(), 2 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].combo);
    // The reply repeats the combination exactly as it was given, with its capitals and spaces, not
    // in the form it was parsed into.
    expectResult(run.replies[i],
                 R"({"ok":true,"repeat":1,"combo":)" + jsonString(cases[i].combo) + "}");
    for (const auto& e : {events[2 * i], events[2 * i + 1]}) {
      EXPECT_EQ(integer(e, "keyCode"), cases[i].code);
      EXPECT_EQ(integer(e, "flags"), cases[i].flags);
    }
  }
}

TEST(DisplayKey, RefusedCombinationsPostNothing) {
  struct Case {
    std::string args;
    std::string code;
    std::string message;
  };
  // An empty combo is a bad argument, while a single space is an unknown key. An unknown part is
  // refused even if a modifier follows it, and the message quotes the whole combination. A combo
  // of the wrong type counts as missing. In the last case both the key and the repeat are bad, and
  // the repeat is what gets reported.
  const std::vector<Case> cases = {
      {R"({"combo":"cmd+hyper"})", "key_not_mapped", "unsupported key 'cmd+hyper'"},
      {R"({"combo":"cmd+É"})", "key_not_mapped", "unsupported key 'cmd+É'"},
      {R"({"combo":"hyper+ctrl"})", "key_not_mapped", "unsupported key 'hyper+ctrl'"},
      {R"({"combo":""})", "bad_args", "no key in combo ''"},
      {R"({"combo":" "})", "key_not_mapped", "unsupported key ' '"},
      {R"({})", "bad_args", "combo required"},
      {R"({"combo":5})", "bad_args", "combo required"},
      {R"({"combo":"a","repeat":1e300})", "bad_args",
       "repeat must be a finite number in the signed 64-bit range"},
      {R"({"combo":"a","hold_ms":-9.3e18})", "bad_args",
       "hold_ms must be a finite number in the signed 64-bit range"},
      {R"({"combo":"nope","repeat":1e300})", "bad_args",
       "repeat must be a finite number in the signed 64-bit range"},
  };
  std::vector<Request> requests;
  for (const auto& c : cases) requests.push_back({"display_key", c.args});
  const auto run = runOnEmptyDesktop(requests);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].args);
    expectFailure(run.replies[i], cases[i].code, cases[i].message);
  }
  // Checked once for all the requests: a refusal must come before the first event, or a key could
  // be left pressed.
  EXPECT_TRUE(run.events().empty());
}

TEST(DisplayKey, RepeatIsClampedAndSpaced) {
  // The three values cover the upper limit, the lower limit and the fraction: 100 becomes 50, -3.5
  // becomes 1, and 2.9 is cut to 2, not rounded to 3. The replies give the number really used.
  const auto run = runOnEmptyDesktop({{"display_key", R"({"combo":"x","repeat":100})"},
                                      {"display_key", R"({"combo":"x","repeat":-3.5})"},
                                      {"display_key", R"({"combo":"x","repeat":2.9})"}});
  expectResult(run.replies[0], R"({"ok":true,"combo":"x","repeat":50})");
  expectResult(run.replies[1], R"({"ok":true,"combo":"x","repeat":1})");
  expectResult(run.replies[2], R"({"ok":true,"combo":"x","repeat":2})");
  const auto events = run.events();
  // The presses of the three requests added up, two events each: 2 × 53 = 106. This confirms that
  // the clamped number was posted and not merely reported.
  ASSERT_EQ(events.size(), 2u * (50 + 1 + 2));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(integer(events[i], "type"), i % 2 == 0 ? kKeyDown : kKeyUp);
  }
  // Between repetitions: a 40 ms pause after the key-up.
  EXPECT_GE(gapMs(events[1], events[2]), 35);
}

// Each request makes one press and release, so its hold time is the gap within its own pair of
// events. The last one really waits for the limit, which is why this test takes over ten seconds.
TEST(DisplayKey, HoldTimes) {
  const auto run = runOnEmptyDesktop({{"display_key", R"({"combo":"a","hold_ms":0})"},
                                      {"display_key", R"({"combo":"a","hold_ms":120})"},
                                      {"display_key", R"({"combo":"a","hold_ms":60000})"}});
  for (const auto& reply : run.replies)
    expectResult(reply, R"({"ok":true,"combo":"a","repeat":1})");
  const auto events = run.events();
  ASSERT_EQ(events.size(), 6u);
  // A hold of 0 still keeps the key down for a short moment. The upper limit makes sure that this
  // moment stays well below the 120 ms asked for in the next request.
  EXPECT_GE(gapMs(events[0], events[1]), 22);
  EXPECT_LT(gapMs(events[0], events[1]), 110);
  EXPECT_GE(gapMs(events[2], events[3]), 115);
  // Held at most ten seconds.
  EXPECT_GE(gapMs(events[4], events[5]), 9'990);
  // The 60000 ms asked for must not be waited out. The limit leaves two seconds for a slow machine
  // and is still far from a full minute.
  EXPECT_LT(gapMs(events[4], events[5]), 12'000);
}

TEST(DisplayClick, CountButtonAndModifiers) {
  struct Case {
    std::string args;
    std::string result;
    std::int64_t down, up, button, clicks, flags;
  };
  // The count is cut to a whole number and kept from 1 to 3: 7 gives 3, 0 gives 1 and 2.7 gives 2.
  // Button names are case-sensitive, and one that isn't known clicks the left button while the
  // reply repeats the given name. Modifiers are read leniently, unlike in display_key: "hyper" and
  // the empty part in "hyper+alt++CONTROL" are ignored, leaving Option and Control.
  const std::vector<Case> cases = {
      {R"({"x":10,"y":20})", R"({"ok":true,"button":"left","count":1})", kLeftDown, kLeftUp, 0, 1,
       0},
      {R"({"x":10,"y":20,"count":7})", R"({"ok":true,"button":"left","count":3})", kLeftDown,
       kLeftUp, 0, 3, 0},
      {R"({"x":10,"y":20,"count":0})", R"({"ok":true,"button":"left","count":1})", kLeftDown,
       kLeftUp, 0, 1, 0},
      {R"({"x":10,"y":20,"count":2.7})", R"({"ok":true,"button":"left","count":2})", kLeftDown,
       kLeftUp, 0, 2, 0},
      {R"({"x":10,"y":20,"button":"right"})", R"({"ok":true,"button":"right","count":1})", 3, 4, 1,
       1, 0},
      {R"({"x":10,"y":20,"button":"middle"})", R"({"ok":true,"button":"middle","count":1})",
       kOtherDown, kOtherUp, 2, 1, 0},
      {R"({"x":10,"y":20,"button":"side"})", R"({"ok":true,"button":"side","count":1})", kLeftDown,
       kLeftUp, 0, 1, 0},
      {R"({"x":10,"y":20,"button":"Right"})", R"({"ok":true,"button":"Right","count":1})",
       kLeftDown, kLeftUp, 0, 1, 0},
      {R"({"x":10,"y":20,"modifiers":" Shift + cmd "})", R"({"ok":true,"button":"left","count":1})",
       kLeftDown, kLeftUp, 0, 1, kShift | kCommand},
      {R"({"x":10,"y":20,"modifiers":"hyper+alt++CONTROL"})",
       R"({"ok":true,"button":"left","count":1})", kLeftDown, kLeftUp, 0, 1, kOption | kControl},
      {R"({"x":10,"y":20,"modifiers":""})", R"({"ok":true,"button":"left","count":1})", kLeftDown,
       kLeftUp, 0, 1, 0},
  };
  // Each case has a run of its own because the number of events varies with the count, so
  // positions always start from 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto run = runOnEmptyDesktop({{"display_click", c.args}});
    expectResult(run.replies[0], c.result);
    const auto events = run.events();
    // One move and then a press and release per click: a count of 7 becomes 3 clicks and so 7
    // events.
    ASSERT_EQ(events.size(), 1 + 2 * static_cast<std::size_t>(c.clicks));
    expectAllAtHidTap(events);
    // The move that leads up to the click carries no modifiers, and it has button 0 even when
    // another button is clicked afterwards.
    expectMouse(events[0], kMoved, 10, 20, 0, 0);
    for (std::int64_t k = 1; k <= c.clicks; ++k) {
      // Click k has its press at 2k - 1 and its release at 2k, so the third uses events 5 and 6.
      // The click state rises with k, which is how the receiver tells a double or triple click
      // from separate single ones.
      expectMouse(events[2 * k - 1], c.down, 10, 20, c.button, k, c.flags);
      expectMouse(events[2 * k], c.up, 10, 20, c.button, k, c.flags);
    }
  }
}

TEST(DisplayClick, TripleClickPauses) {
  const auto run = runOnEmptyDesktop({{"display_click", R"({"x":1.5,"y":-2,"count":3})"}});
  const auto events = run.events();
  ASSERT_EQ(events.size(), 7u);
  EXPECT_GE(gapMs(events[0], events[1]), 45);  // after the move
  EXPECT_GE(gapMs(events[1], events[2]), 35);  // down to up
  EXPECT_GE(gapMs(events[2], events[3]), 65);  // between clicks
  // From the move to the last release there is one pause after the move, three holds and two gaps
  // between clicks. The single limits add up to 45 + 3 × 35 + 2 × 65 = 280, so this one is
  // slightly stricter and also covers the later clicks.
  EXPECT_GE(gapMs(events[0], events[6]), 290);
}

// Press and release are separate requests, so a caller can do other things while the button is
// held. Each moves the pointer to its own point first, and both carry click state 1, so that
// together they make an ordinary click.
TEST(DisplayMouseButton, DownThenUpElsewhere) {
  const auto run = runOnEmptyDesktop({{"display_mouse_down", R"({"x":100,"y":200})"},
                                      {"display_mouse_up", R"({"x":300.5,"y":400})"}});
  expectResult(run.replies[0], R"({"ok":true})");
  expectResult(run.replies[1], R"({"ok":true})");
  const auto events = run.events();
  ASSERT_EQ(events.size(), 4u);
  expectAllAtHidTap(events);
  expectMouse(events[0], kMoved, 100, 200, 0, 0);
  expectMouse(events[1], kLeftDown, 100, 200, 0, 1);
  // The pointer is brought to the new place with a plain move, although the button is still down;
  // dragged events come from display_drag.
  expectMouse(events[2], kMoved, 300.5, 400, 0, 0);
  expectMouse(events[3], kLeftUp, 300.5, 400, 0, 1);
  EXPECT_GE(gapMs(events[0], events[1]), 35);
}

TEST(DisplayMove, MovesThePointer) {
  // Negative and fractional coordinates are passed on unchanged. A display placed left of or above
  // the main one has negative coordinates, so they must not be refused or clamped.
  const auto run = runOnEmptyDesktop({{"display_move", R"({"x":-5,"y":7.25})"}});
  expectResult(run.replies[0], R"({"ok":true})");
  const auto events = run.events();
  ASSERT_EQ(events.size(), 1u);
  expectMouse(events[0], kMoved, -5, 7.25, 0, 0);
}

TEST(DisplayDrag, SixteenStepsFromStartToEnd) {
  const auto run =
      runOnEmptyDesktop({{"display_drag", R"({"from_x":0,"from_y":100,"x":160,"y":20})"}});
  expectResult(run.replies[0], R"({"ok":true})");
  const auto events = run.events();
  // The move to the start, the press, sixteen dragged steps and the release: 19 events, the last
  // at index 18.
  ASSERT_EQ(events.size(), 1 + 1 + 16 + 1u);
  expectAllAtHidTap(events);
  expectMouse(events[0], kMoved, 0, 100, 0, 0);
  expectMouse(events[1], kLeftDown, 0, 100, 0, 0);
  // A sixteenth of the way per step: x grows by 160 / 16 = 10 and y falls by 80 / 16 = 5, so step
  // 3 is at (30, 85). Step 16 is already at the end point, where the release then happens without
  // a jump.
  for (int i = 1; i <= 16; ++i) expectMouse(events[1 + i], kDragged, 10.0 * i, 100 - 5.0 * i, 0, 0);
  expectMouse(events[18], kLeftUp, 160, 20, 0, 0);
  EXPECT_GE(gapMs(events[0], events[1]), 55);
  EXPECT_GE(gapMs(events[1], events[2]), 75);
  // The two pauses above take at least 130 ms of this, so about 310 ms remain for the steps. A
  // drag posted all at once would fail here, even with the right positions.
  EXPECT_GE(gapMs(events[0], events[18]), 440);
}

// A scroll is a move to the point followed by one wheel event, since the wheel acts on what lies
// under the pointer.
TEST(DisplayScroll, TwoWheelPixelEvent) {
  const auto run =
      runOnEmptyDesktop({{"display_scroll", R"({"x":50,"y":60,"dy":120})"},
                         {"display_scroll", R"({"x":1,"y":2,"dy":-2.7,"dx":-2147483648})"},
                         {"display_scroll", R"({"x":1,"y":2,"dx":2147483647.9})"}});
  for (const auto& reply : run.replies) expectResult(reply, R"({"ok":true})");
  const auto events = run.events();
  ASSERT_EQ(events.size(), 6u);
  expectAllAtHidTap(events);
  expectMouse(events[0], kMoved, 50, 60, 0, 0);
  const auto& wheel = events[1];
  EXPECT_EQ(integer(wheel, "type"), kScroll);
  EXPECT_EQ(wheel.at("unit"), "pixel");
  // The vertical amount comes first and the horizontal second, the reverse of the usual x, y
  // order. An amount that isn't given counts as 0, here dx.
  EXPECT_EQ(wheel.at("wheel"), parse("[120,0]"));
  EXPECT_DOUBLE_EQ(number(wheel, "x"), 50);
  EXPECT_DOUBLE_EQ(number(wheel, "y"), 60);
  EXPECT_GE(gapMs(events[0], events[1]), 35);
  // Fractions are cut towards zero, so -2.7 gives -2. The range is checked with that in mind:
  // 2147483647.9 still fits a signed 32-bit number once cut, while 2147483648 is refused, as the
  // test of the arguments shows.
  EXPECT_EQ(events[3].at("wheel"), parse("[-2,-2147483648]"));
  EXPECT_EQ(events[5].at("wheel"), parse("[0,2147483647]"));
}

TEST(DisplayType, GraphemesAndRunsOfTwentyScalars) {
  const std::string fortyFive(45, 'q');
  const auto run = runOnEmptyDesktop({{"display_type", R"({"text":"h\u00e9llo"})"},
                                      {"display_type", R"({"text":"he\u0301llo"})"},
                                      {"display_type", R"({"text":")" + fortyFive + R"("})"},
                                      {"display_type", R"({"text":"\ud83d\udc4d\ud83c\udffd!"})"},
                                      {"display_type", R"({"text":""})"}});
  expectResult(run.replies[0], R"({"ok":true,"graphemes":5})");
  expectResult(run.replies[1], R"({"ok":true,"graphemes":5})");
  expectResult(run.replies[2], R"({"ok":true,"graphemes":45})");
  // The thumb and its skin tone are one visible character, and the exclamation mark makes two.
  // They are three scalars but five UTF-16 units, because each emoji scalar takes two.
  expectResult(run.replies[3], R"({"ok":true,"graphemes":2})");
  // Empty text is a success that posts nothing, as the event count below confirms.
  expectResult(run.replies[4], R"({"ok":true,"graphemes":0})");
  const auto events = run.events();
  // The runs per request, each with a press and a release. The 45 letters need three (20, 20 and
  // 5), the other texts one each and the empty one none: 12 events in all.
  ASSERT_EQ(events.size(), 2u * (1 + 1 + 3 + 1));
  expectAllAtHidTap(events);
  struct Expected {
    std::string text;
    std::int64_t units;
  };
  // The accented letter is one unit when precomposed and two with a combining accent, so the same
  // visible word gives 5 or 6. The text must arrive in the form it was sent, not normalized.
  const std::vector<Expected> runs = {{"h\u00e9llo", 5},          {"he\u0301llo", 6},
                                      {std::string(20, 'q'), 20}, {std::string(20, 'q'), 20},
                                      {std::string(5, 'q'), 5},   {"\U0001F44D\U0001F3FD!", 5}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      const auto& e = events[2 * i + j];
      EXPECT_EQ(integer(e, "type"), j == 0 ? kKeyDown : kKeyUp);
      // The characters travel in the event's text, so the key code and flags stay 0 and the result
      // doesn't depend on the keyboard layout.
      EXPECT_EQ(integer(e, "keyCode"), 0);
      EXPECT_EQ(integer(e, "flags"), 0);
      EXPECT_EQ(e.at("text"), runs[i].text.c_str());
      EXPECT_EQ(integer(e, "units"), runs[i].units);
    }
  }
  // Events 5 and 6 are the release of the first twenty letters and the press of the next twenty,
  // so the pause is measured within one request and not between two.
  EXPECT_GE(gapMs(events[5], events[6]), 12);  // 15 ms after each run
}

TEST(DisplayArguments, RefusedBeforeAnythingIsPosted) {
  struct Case {
    std::string cmd, args, code, message;
  };
  const std::string xy = "x, y required";
  // A number given as a string isn't converted. Where both the position and the count are bad, the
  // position is reported. The scroll amounts lie one past each end of the signed 32-bit range, and
  // 1e300 is finite but far outside 64 bits.
  const std::vector<Case> cases = {
      {"display_move", R"({"x":1})", "bad_args", xy},
      {"display_move", R"({"x":1,"y":"2"})", "bad_args", xy},
      {"display_click", R"({"y":1,"count":1e300})", "bad_args", xy},
      {"display_click", R"({"x":1,"y":1,"count":1e300})", "bad_args",
       "count must be a finite number in the signed 64-bit range"},
      {"display_click", R"({"x":1,"y":1,"count":-9.3e18})", "bad_args",
       "count must be a finite number in the signed 64-bit range"},
      {"display_mouse_down", R"({})", "bad_args", xy},
      {"display_mouse_up", R"({"y":3})", "bad_args", xy},
      {"display_drag", R"({"x":1,"y":1,"from_x":1})", "bad_args", "from_x, from_y required"},
      {"display_drag", R"({"from_x":1,"from_y":1,"y":1})", "bad_args", xy},
      {"display_scroll", R"({"dy":5})", "bad_args", xy},
      {"display_scroll", R"({"x":1,"y":1,"dy":2147483648})", "bad_args",
       "dy must be a finite number in the signed 32-bit range"},
      {"display_scroll", R"({"x":1,"y":1,"dx":-2147483649})", "bad_args",
       "dx must be a finite number in the signed 32-bit range"},
      {"display_type", R"({"text":7})", "bad_args", "text required"},
  };
  std::vector<Request> requests;
  for (const auto& c : cases) requests.push_back({c.cmd, c.args});
  const auto run = runOnEmptyDesktop(requests);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].cmd + " " + cases[i].args);
    expectFailure(run.replies[i], cases[i].code, cases[i].message);
  }
  // Looks at the events of the whole run, so not even the leading pointer move of a click or drag
  // may be posted before its arguments have been checked.
  EXPECT_TRUE(run.events().empty());
}

// Failing to create an event isn't an error to the caller: the replies are those of a successful
// run, with the counts that were asked for, and the events are simply absent.
TEST(DisplayInput, EventsThatCannotBeCreatedAreSkipped) {
  const auto run = runRequests(R"({"eventCreationFails":true})",
                               {{"display_click", R"({"x":1,"y":1,"count":2})"},
                                {"display_scroll", R"({"x":1,"y":1,"dy":3})"},
                                {"display_type", R"({"text":"hi"})"},
                                {"display_key", R"({"combo":"cmd+a"})"}});
  // This run has a scene and so doesn't go through runOnEmptyDesktop. The number of replies is
  // therefore checked here, before they are read by index.
  ASSERT_EQ(run.replies.size(), 4u);
  expectResult(run.replies[0], R"({"ok":true,"button":"left","count":2})");
  expectResult(run.replies[1], R"({"ok":true})");
  expectResult(run.replies[2], R"({"ok":true,"graphemes":2})");
  expectResult(run.replies[3], R"({"ok":true,"combo":"cmd+a","repeat":1})");
  EXPECT_TRUE(run.events().empty());
}

}  // namespace
