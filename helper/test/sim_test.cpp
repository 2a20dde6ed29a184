// The simulated desktop's own behaviours that the helper's commands rely on, through the
// platform interface.
#include "helper/platform/sim/sim.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cstdlib>
#include <semaphore>
#include <thread>

#include "helper/platform/desktops.h"
#include "helper/platform/platform.h"
#include "helper/test/support/sim_desktop.h"

namespace {

// The simulated desktop of this test process, as the helper composes it.
platform::Desktop& simulated() {
  // One desktop serves the whole process and is never destroyed. Tests change its scene through
  // the environment and a reload, not by building another.
  static auto& desktop = *platform::makeSimulatedDesktop().release();
  return desktop;
}

using namespace platform;
namespace json = boost::json;

// Each test runs in a process of its own (CTest), so the environment is ours to set.
class SimTest : public ::testing::Test {
 protected:
  // Writes the scene, exports the variables that lead to it, then reloads; the reload must come
  // last or the desktop would keep answering from the scene before. A test may call this again to
  // switch scenes.
  void use(const char* sceneText) {
    desktop.setScene(json::parse(sceneText).as_object());
    for (const auto& entry : desktop.environment()) {
      // The first "=" ends the name, so a value may contain more of them.
      auto eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    sim::reloadScene();
  }

  // Owns the scene's files and gives access to the event log, so it has to live as long as the
  // test uses the simulated services.
  helper_test::SimDesktop desktop;
};

// Tests address these elements by position: the group is {0}, and inside it ok, cover, field,
// stubborn and label are {0, 0} to {0, 4}. Inserting or reordering a child shifts those paths. The
// cover comes after the button and has the same frame, which is what makes the hit test
// meaningful.
constexpr char kEditor[] = R"({
  "apps": [{"pid": 501, "bundleId": "com.example.editor", "name": "Editor",
    "ax": {"windows": [{"id": "win", "windowNumber": 11, "AXMain": 1, "children": [
      {"id": "group", "role": "AXGroup", "frame": [100, 100, 400, 300], "children": [
        {"id": "ok", "role": "AXButton", "title": "OK", "frame": [120, 120, 80, 20],
         "actions": ["AXPress"]},
        {"id": "cover", "role": "AXButton", "frame": [120, 120, 80, 20], "hidden": true},
        {"id": "field", "role": "AXTextField", "value": "hello", "selection": [2, 1],
         "frame": [120, 160, 200, 20], "focused": true},
        {"id": "stubborn", "role": "AXTextField", "value": "keep", "ignoresSelectedText": true,
         "valueWriteFails": true},
        {"id": "label", "role": "AXStaticText", "value": {"attributed": "Styled"},
         "AXHelp": {"error": -25204}, "AXDescription": null, "AXEnabled": 0}
      ]}]}]}}],
  "windows": [{"pid": 501, "number": 11, "bounds": [100, 100, 400, 300], "title": "Doc"}]
})";

// A failed read gives "?", which matches no role, so a comparison fails with a readable value
// instead of throwing.
std::string role(const Element& e) {
  auto r = simulated().accessibility().copyAttributeValue(e, "AXRole");
  return r.ok() ? std::get<std::string>(*r.value) : "?";
}

// Empty when the title cannot be read, which compares unequal to any expected title.
std::optional<std::string> id(const Element& e) {
  // Titles stand in for ids where the tests need to tell siblings apart.
  auto r = simulated().accessibility().copyAttributeValue(e, "AXTitle");
  if (!r.ok()) return std::nullopt;
  return std::get<std::string>(*r.value);
}

// A failed read looks like an element without children; byPath then throws from at() rather than
// going on with a wrong element.
std::vector<Element> children(const Element& e) {
  auto r = simulated().accessibility().copyAttributeValue(e, "AXChildren");
  return r.ok() ? std::get<std::vector<Element>>(*r.value) : std::vector<Element>{};
}

// The element reached from the application's first window through child positions.
Element byPath(Pid pid, std::initializer_list<std::size_t> path) {
  // The path starts below the window: {} is the window itself, {0} its first child and {0, 2} the
  // third child of that child.
  Element e = simulated().accessibility().applicationElement(pid);
  auto windows = std::get<std::vector<Element>>(
      *simulated().accessibility().copyAttributeValue(e, "AXWindows").value);
  e = windows.at(0);
  for (auto i : path) e = children(e).at(i);
  return e;
}

TEST_F(SimTest, HitTestingFindsTheDeepestVisibleElement) {
  use(kEditor);
  auto app = simulated().accessibility().applicationElement(501);
  struct Case {
    float x, y;
    std::string role;
  };
  // The first point lies in the OK button, which spans 120 to 200 across and 120 to 140 down, and
  // the third in the text field, 160 to 180 down. The other two are inside the group, which
  // reaches to 500 and 400, but in none of its framed children, so the group itself answers.
  for (const auto& c : {Case{130, 125, "AXButton"}, Case{300, 350, "AXGroup"},
                        Case{130, 165, "AXTextField"}, Case{450, 390, "AXGroup"}}) {
    auto hit = simulated().accessibility().elementAtPosition(app, c.x, c.y);
    ASSERT_TRUE(hit.ok()) << c.x << "," << c.y;
    EXPECT_EQ(role(*hit.value), c.role) << c.x << "," << c.y;
  }
  auto button = simulated().accessibility().elementAtPosition(app, 130, 125);
  EXPECT_EQ(id(*button.value), "OK");  // the hidden cover on top is skipped
  // A point outside the window is no value, while an application that does not exist, as in the
  // next check, cannot complete. Callers can tell the two apart.
  EXPECT_EQ(simulated().accessibility().elementAtPosition(app, 50, 50).error, AXError::noValue);
  EXPECT_EQ(simulated()
                .accessibility()
                .elementAtPosition(simulated().accessibility().applicationElement(999), 130, 125)
                .error,
            AXError::cannotComplete);
}

TEST_F(SimTest, ElementsKnowTheirTreeAndWindow) {
  use(kEditor);
  auto app = simulated().accessibility().applicationElement(501);
  auto focused = simulated().accessibility().copyAttributeValue(app, "AXFocusedUIElement");
  ASSERT_TRUE(focused.ok());
  // Elements compare by what they refer to, so one obtained through focus equals one reached by
  // walking the tree.
  EXPECT_TRUE(std::get<Element>(*focused.value) == byPath(501, {0, 2}));
  auto parent = simulated().accessibility().copyAttributeValue(byPath(501, {0, 2}), "AXParent");
  EXPECT_TRUE(std::get<Element>(*parent.value) == byPath(501, {0}));
  auto window = byPath(501, {});
  EXPECT_EQ(simulated().accessibility().windowNumber(window), 11u);
  // The window number belongs to the window element alone; the group inside it reports none, so a
  // caller has to climb to the window first.
  EXPECT_EQ(simulated().accessibility().windowNumber(byPath(501, {0})), std::nullopt);
  EXPECT_EQ(role(window), "AXWindow");
  // The scene's 1 comes back as a number, not as a boolean, so std::get has to ask for Number.
  EXPECT_EQ(
      std::get<Number>(*simulated().accessibility().copyAttributeValue(window, "AXMain").value)
          .value,
      1);
  // A window element without a frame of its own takes its window's bounds.
  EXPECT_EQ(
      std::get<Point>(*simulated().accessibility().copyAttributeValue(window, "AXPosition").value),
      (Point{100, 100}));
  EXPECT_EQ(std::get<Size>(*simulated().accessibility().copyAttributeValue(window, "AXSize").value),
            (Size{400, 300}));
  // The application element takes its role without any entry in the scene, and its title from the
  // application's "name".
  EXPECT_EQ(role(app), "AXApplication");
  EXPECT_EQ(
      std::get<std::string>(*simulated().accessibility().copyAttributeValue(app, "AXTitle").value),
      "Editor");
}

// Checks that each way of writing an attribute in the scene arrives as its own kind of value or
// error, since code reading real applications has to handle the differences.
TEST_F(SimTest, RawValuesKeepTheirKinds) {
  use(kEditor);
  auto label = byPath(501, {0, 4});
  EXPECT_EQ(std::get<AttributedString>(
                *simulated().accessibility().copyAttributeValue(label, "AXValue").value)
                .text,
            "Styled");
  // An {"error": -25204} entry makes the read itself fail with the matching error code.
  EXPECT_EQ(simulated().accessibility().copyAttributeValue(label, "AXHelp").error,
            AXError::cannotComplete);
  // A null in the scene reads as no value, the same result as the title below, which the scene
  // leaves out altogether.
  EXPECT_EQ(simulated().accessibility().copyAttributeValue(label, "AXDescription").error,
            AXError::noValue);
  // Zero is a value like any other and must not be mistaken for a missing one.
  EXPECT_EQ(
      std::get<Number>(*simulated().accessibility().copyAttributeValue(label, "AXEnabled").value)
          .value,
      0);
  EXPECT_EQ(simulated().accessibility().copyAttributeValue(label, "AXTitle").error,
            AXError::noValue);
}

// Fits elements whose value is a plain string, and needs the read to succeed. Attributed text,
// such as the label's, is another alternative of the variant and makes std::get throw.
std::string value(const Element& e) {
  return std::get<std::string>(*simulated().accessibility().copyAttributeValue(e, "AXValue").value);
}

TEST_F(SimTest, SelectedTextWritesInsertAtTheSelection) {
  use(kEditor);
  auto field = byPath(501, {0, 2});
  EXPECT_EQ(
      simulated().accessibility().setAttributeValue(field, "AXSelectedText", std::string("LL")),
      AXError::success);
  EXPECT_EQ(value(field), "heLLlo");  // "l" at [2, 1] replaced, caret after the insert
  // The first insert left an empty selection at offset 4, after "heLL", so this text lands there
  // and pushes "lo" to the right.
  EXPECT_EQ(
      simulated().accessibility().setAttributeValue(field, "AXSelectedText", std::string("é😀")),
      AXError::success);
  EXPECT_EQ(value(field), "heLLé😀lo");
  EXPECT_EQ(simulated().accessibility().setAttributeValue(field, "AXValue", std::string("new")),
            AXError::success);
  EXPECT_EQ(
      simulated().accessibility().setAttributeValue(field, "AXSelectedText", std::string("!")),
      AXError::success);
  EXPECT_EQ(value(field), "new!");  // after a whole write the caret is at the end

  // This element accepts a selected-text write with success yet keeps its text, so a caller can
  // notice only by reading the value back. A write of the whole value fails openly.
  auto stubborn = byPath(501, {0, 3});
  EXPECT_EQ(
      simulated().accessibility().setAttributeValue(stubborn, "AXSelectedText", std::string("x")),
      AXError::success);
  EXPECT_EQ(value(stubborn), "keep");
  EXPECT_EQ(simulated().accessibility().setAttributeValue(stubborn, "AXValue", std::string("x")),
            AXError::failure);
  EXPECT_EQ(value(stubborn), "keep");

  auto writes = desktop.events();
  // Four writes went to the field and two to the stubborn element. Those without effect are logged
  // too, and the last one, the refused whole write, has "ok" false.
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_EQ(writes[0].at("kind"), "write");
  EXPECT_EQ(writes[0].at("element"), "field");
  EXPECT_EQ(writes[0].at("attribute"), "AXSelectedText");
  EXPECT_EQ(writes[0].at("value"), "LL");
  EXPECT_EQ(writes[5].at("ok"), false);
}

TEST_F(SimTest, ActionsAreRecordedOrFail) {
  use(R"({"apps": [{"pid": 7, "ax": {"windows": [{"children": [
      {"id": "a", "actions": ["AXPress", "AXShowMenu"]},
      {"id": "b", "actions": ["AXPress"], "failingActions": ["AXPress"], "actionError": -25204},
      {"id": "slow", "unresponsive": true, "actions": ["AXPress"]}]}]}}]})");
  // The ids appear in the log, but elements are still fetched by their position under the window.
  auto a = byPath(7, {0}), b = byPath(7, {1}), slow = byPath(7, {2});
  EXPECT_EQ(*simulated().accessibility().copyActionNames(a).value,
            (std::vector<std::string>{"AXPress", "AXShowMenu"}));
  EXPECT_EQ(simulated().accessibility().performAction(a, "AXPress"), AXError::success);
  // An action missing from the element's list is unsupported, whereas a listed one that is set to
  // fail returns the scene's "actionError", as the next check shows.
  EXPECT_EQ(simulated().accessibility().performAction(a, "AXOpen"), AXError::actionUnsupported);
  EXPECT_EQ(simulated().accessibility().performAction(b, "AXPress"), AXError::cannotComplete);
  EXPECT_EQ(simulated().accessibility().performAction(slow, "AXPress"), AXError::cannotComplete);
  // An unresponsive element fails reads as well as actions.
  EXPECT_EQ(simulated().accessibility().copyAttributeValue(slow, "AXRole").error,
            AXError::cannotComplete);
  auto log = desktop.events();
  // One record for each of the four attempts, including the unsupported one, so index 2 is the
  // failing press on "b". Listing actions and reading attributes add nothing.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].at("element"), "a");
  EXPECT_EQ(log[0].at("action"), "AXPress");
  EXPECT_EQ(log[0].at("ok"), true);
  EXPECT_EQ(log[2].at("ok"), false);
}

// Follows events from creation through posting to the log. Creating one logs nothing, so the four
// records match the four posts in order.
TEST_F(SimTest, EveryPostedEventIsLogged) {
  use(R"({"pointer": [5, 6]})");
  auto down =
      simulated().input().createMouseEvent(EventType::leftMouseDown, {10.5, 20}, MouseButton::left);
  ASSERT_TRUE(down);
  // Fields set on the event after its creation must reach the log, so the click count is changed
  // before posting.
  down->clickState = 2;
  simulated().input().postToPid(42, *down);
  auto key = simulated().input().createKeyboardEvent(0, true);
  // Three UTF-16 units: one for the letter and a surrogate pair for the emoji. The log's "units"
  // counts these, not characters.
  key->unicodeString = u"a😀";
  key->flags = kEventFlagMaskCommand;
  simulated().input().post(EventTapLocation::hid, *key);
  auto wheel = simulated().input().createScrollWheelEvent(ScrollEventUnit::pixel, {-80, 3});
  // A wheel event is given no position, so it takes the pointer's, here from the scene.
  EXPECT_EQ(wheel->location, (Point{5, 6}));
  simulated().input().postToPid(42, *wheel);
  EXPECT_EQ(simulated().input().pointerLocation(),
            (Point{5, 6}));  // posting to a process leaves the pointer
  // Unlike a post to one process, posting a move at the hid tap carries the pointer along.
  simulated().input().post(
      EventTapLocation::hid,
      *simulated().input().createMouseEvent(EventType::mouseMoved, {7, 8}, MouseButton::left));
  EXPECT_EQ(simulated().input().pointerLocation(), (Point{7, 8}));

  auto log = desktop.events();
  // Asserted, not just expected, because the loop below indexes the expected array by the log's
  // size.
  ASSERT_EQ(log.size(), 4u);
  auto expected = json::parse(R"([
    {"kind":"event","target":42,"type":1,"x":10.5,"y":20,"button":0,"clickState":2,"flags":0,
     "keyCode":0,"text":"","units":0,"unit":"pixel","wheel":[]},
    {"kind":"event","target":"hid","type":10,"x":0,"y":0,"button":0,"clickState":0,
     "flags":1048576,"keyCode":0,"text":"a😀","units":3,"unit":"pixel","wheel":[]},
    {"kind":"event","target":42,"type":22,"x":5,"y":6,"button":0,"clickState":0,"flags":0,
     "keyCode":0,"text":"","units":0,"unit":"pixel","wheel":[-80,3]},
    {"kind":"event","target":"hid","type":5,"x":7,"y":8,"button":0,"clickState":0,"flags":0,
     "keyCode":0,"text":"","units":0,"unit":"pixel","wheel":[]}])")
                      .as_array();
  for (std::size_t i = 0; i < log.size(); ++i) {
    // The value of "t" is not fixed, so it is held to a lower bound and then erased, which lets
    // the rest of the record be compared whole.
    EXPECT_GT(log[i].at("t").to_number<double>(), 1.6e12);
    log[i].erase("t");
    EXPECT_EQ(json::value(log[i]), expected[i]) << i;
  }
}

// Covers three delays: a launch that completes later, a window listed only some time after its
// application started, and one that comes on screen some time after activation.
TEST_F(SimTest, WindowsAppearAfterLaunchAndActivation) {
  use(R"({"apps": [
      {"pid": 10, "bundleId": "a.b", "path": "/Applications/A.app", "running": false,
       "launch": {"delayMs": 50}},
      {"pid": 20, "bundleId": "c.d"}],
    "windows": [
      {"pid": 10, "number": 1, "bounds": [0, 0, 100, 100], "listedAfterMs": 100},
      {"pid": 20, "number": 2, "bounds": [0, 0, 100, 100], "onScreenAfterActivationMs": 100}]})");
  // Window 1 is absent because its application is not running yet. Window 2 is listed but off
  // screen until application 20 is activated.
  EXPECT_EQ(simulated().windows().windowList()->size(), 1u);
  EXPECT_EQ(simulated().windows().windowList()->at(0).onScreen, false);
  EXPECT_TRUE(simulated().workspace().runningApplications("a.b").empty());
  std::binary_semaphore done(0);
  // Starts with a text so that finding it empty later proves the callback ran and reported no
  // error.
  std::optional<std::string> error = "unset";
  simulated().workspace().openApplication("/Applications/A.app", false,
                                          [&](std::optional<std::string> e) {
                                            error = e;
                                            done.release();
                                          });
  // Acquiring the semaphore also orders the callback's write of the error before the read below,
  // whichever thread made it.
  ASSERT_TRUE(done.try_acquire_for(std::chrono::seconds(5)));
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(simulated().workspace().runningApplications("a.b").size(), 1u);
  // Completion means the application runs, not that its window exists: window 1 needs another 100
  // ms, so the count is still one.
  EXPECT_EQ(simulated().windows().windowList()->size(), 1u);
  EXPECT_TRUE(simulated().workspace().activateApplication(20, true));
  EXPECT_EQ(simulated().workspace().frontmostApplication()->pid, 20);
  // 150 ms is longer than both 100 ms delays, which have started by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  auto windows = *simulated().windows().windowList();
  ASSERT_EQ(windows.size(), 2u);
  // Window 1 comes first although application 20 was activated last.
  EXPECT_EQ(windows[0].number, 1);
  EXPECT_EQ(windows[1].onScreen, true);
}

TEST_F(SimTest, LaunchFailuresAreReported) {
  use(R"({"apps": [{"pid": 10, "path": "/Applications/A.app", "running": false,
                    "launch": {"error": "The application is damaged."}}]})");
  std::binary_semaphore done(0);
  // Starts empty, the reverse of the successful launch test, so the message can have come only
  // from the callback.
  std::optional<std::string> error;
  simulated().workspace().openApplication("/Applications/A.app", true,
                                          [&](std::optional<std::string> e) {
                                            error = e;
                                            done.release();
                                          });
  ASSERT_TRUE(done.try_acquire_for(std::chrono::seconds(5)));
  EXPECT_EQ(error, "The application is damaged.");
  // A failed launch must not leave the application listed as running.
  EXPECT_TRUE(simulated().workspace().runningApplications().empty());
}

// Rows follow each other without padding, four bytes a pixel. In an image 800 wide, (120, 120)
// starts at byte (120 * 800 + 120) * 4 = 384480. Coordinates are not checked, so they must lie
// inside the image.
std::array<std::uint8_t, 4> pixel(const Image& image, std::size_t x, std::size_t y) {
  const auto* p = image.rgba.data() + (y * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(SimTest, CapturesDrawTheWindowsTheFilterLetsThrough) {
  use(R"({"screens": [{"frame": [0, 0, 400, 300], "scale": 2}],
    "apps": [{"pid": 1, "bundleId": "one"}, {"pid": 2, "bundleId": "two"}],
    "windows": [
      {"pid": 1, "number": 1, "bounds": [10, 10, 100, 100], "color": "#ff0000"},
      {"pid": 2, "number": 2, "bounds": [200, 10, 100, 100], "color": "#00ff00"},
      {"pid": 2, "number": 3, "bounds": [10, 150, 100, 100], "color": "#0000ff",
       "onScreen": false}]})");
  auto content = simulated().capture().shareableContent(false, false);
  // The listing includes the window that is off screen; leaving it out of a picture is up to the
  // capture.
  ASSERT_EQ(content.windows.size(), 3u);
  ASSERT_EQ(content.displays.size(), 1u);
  EXPECT_EQ(content.displays[0].frame, (Rect{0, 0, 400, 300}));
  EXPECT_TRUE(simulated().capture().displayIsMain(content.displays[0].displayID));
  ASSERT_EQ(content.applications.size(), 2u);

  // The 400 by 300 screen has scale 2, so this is its full size in pixels and each position
  // checked below is twice the one in the scene: pixel (500, 120) is point (250, 60), inside the
  // green window.
  StreamConfiguration config{800, 600, false, CaptureResolution::best, false};
  auto all = simulated().capture().captureImage(
      DisplayExcludingWindowsFilter{content.displays[0], {}}, config);
  ASSERT_EQ(all.rgba.size(), 800u * 600 * 4);
  using Px = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(all, 120, 120), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(all, 500, 120), (Px{0, 255, 0, 255}));
  EXPECT_EQ(pixel(all, 120, 400), (Px{0x20, 0x20, 0x20, 255}));  // off screen: not drawn
  EXPECT_EQ(pixel(all, 20, 20), (Px{0, 0, 0, 255}));             // the border
  EXPECT_EQ(pixel(all, 25, 25), (Px{255, 255, 255, 255}));       // the corner mark

  // Leaving out the first application bares the background where its red window was, while the
  // other application's window is drawn as before.
  auto onlyTwo = simulated().capture().captureImage(
      DisplayExcludingApplicationsFilter{content.displays[0], {content.applications[0]}, {}},
      config);
  EXPECT_EQ(pixel(onlyTwo, 120, 120), (Px{0x20, 0x20, 0x20, 255}));
  EXPECT_EQ(pixel(onlyTwo, 500, 120), (Px{0, 255, 0, 255}));

  // A filter for a single window draws it even though it is off screen. The picture is the window
  // alone at two pixels a point, so (100, 100) is its middle.
  auto offSpace =
      simulated().capture().captureImage(DesktopIndependentWindowFilter{content.windows[2]},
                                         {200, 200, false, CaptureResolution::best, false});
  EXPECT_EQ(pixel(offSpace, 100, 100), (Px{0, 0, 255, 255}));
}

TEST_F(SimTest, CaptureOutcomesFollowTheScene) {
  use(R"({"capture": {"outcome": "refuse"}})");
  // A refusal already shows when the content is listed, before there is anything to capture.
  EXPECT_THROW(simulated().capture().shareableContent(false, false), ServiceError);
  use(R"({"capture": {"outcome": "error", "error": "stream failed"}})");
  // With "error" the listing still works and just the capture fails, so a caller has to handle
  // failures at both steps.
  auto content = simulated().capture().shareableContent(false, false);
  // Caught by hand instead of with EXPECT_THROW, because the scene's message has to come through
  // unchanged.
  try {
    simulated().capture().captureImage(DisplayExcludingWindowsFilter{content.displays.at(0), {}},
                                       {});
    FAIL();
  } catch (const ServiceError& e) {
    EXPECT_STREQ(e.what(), "stream failed");
  }
}

TEST_F(SimTest, PasteboardCountsChanges) {
  use(R"({"pasteboard": {"text": "old", "other": true, "changeCount": 4}})");
  EXPECT_EQ(simulated().pasteboard().pasteboardString(), "old");
  // Clearing raises the count from 4 to 5 and returns the new one. The write that follows leaves
  // it at 5, so clear and write together count as one change.
  EXPECT_EQ(simulated().pasteboard().pasteboardClearContents(), 5);
  // A cleared pasteboard has no string at all, which differs from an empty one.
  EXPECT_EQ(simulated().pasteboard().pasteboardString(), std::nullopt);
  EXPECT_TRUE(simulated().pasteboard().pasteboardSetString("new"));
  EXPECT_EQ(simulated().pasteboard().pasteboardString(), "new");
  EXPECT_EQ(simulated().pasteboard().pasteboardChangeCount(), 5);
}

TEST_F(SimTest, TheRootStandsForTheFileSystemAndHomeIsReal) {
  use("{}");
  desktop.addBundle("/Applications/A.app", json::parse(R"({"CFBundleIdentifier": "a.b"})"));
  // A bundle added with null in place of its properties can still be opened; it just has no
  // identifier, as checked below.
  desktop.addBundle("~/Applications/B.app", nullptr);
  EXPECT_EQ(simulated().files().contentsOfDirectory("/Applications"),
            (std::vector<std::string>{"A.app"}));
  EXPECT_EQ(simulated().files().openBundle("/Applications/A.app")->bundleIdentifier, "a.b");
  // The home folder is reported by its real path, so paths built from it must be accepted as they
  // are, next to paths such as /Applications that are looked up under the root.
  auto home = simulated().files().homeDirectory();
  EXPECT_EQ(home, desktop.home().string());
  auto b = simulated().files().openBundle(home + "/Applications/B.app");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->bundleIdentifier, std::nullopt);
  // A missing bundle or folder gives an empty optional, not an exception or an empty list.
  EXPECT_EQ(simulated().files().openBundle("/Applications/C.app"), std::nullopt);
  EXPECT_EQ(simulated().files().contentsOfDirectory("/Nowhere"), std::nullopt);
  EXPECT_EQ(simulated().files().displayName("/Applications/A.app"), "A.app");
}

// Uses no fixture, because a SimTest would bring a scene with it.
TEST(SimEmpty, WithoutASceneThereIsOneScreen) {
  ::unsetenv("VELTO_SIM_SCENE");
  ::unsetenv("DISPLAY");  // a display would choose the real desktop
  // Variables changed in the environment take effect in the simulation with this reload.
  sim::reloadScene();
  auto list = simulated().windows().screens();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].frame, (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(list[0].backingScaleFactor, 2);
  EXPECT_EQ(simulated().windows().mainScreen()->frame, list[0].frame);
  EXPECT_TRUE(simulated().workspace().runningApplications().empty());
  // The list itself is present but has no windows, which callers can tell from a list that could
  // not be read.
  EXPECT_TRUE(simulated().windows().windowList()->empty());
}

TEST(SimBroken, ABrokenSceneFailsEveryService) {
  ::setenv("VELTO_SIM_SCENE", "/nonexistent/scene.json", 1);
  // Stands outside the try block because reloading does not report the bad file; the first service
  // call does, with the path in its message.
  sim::reloadScene();
  try {
    simulated().workspace().runningApplications();
    FAIL();
  } catch (const ServiceError& e) {
    EXPECT_STREQ(e.what(), "simulated desktop: scene '/nonexistent/scene.json': cannot be read");
  }
}

}  // namespace
