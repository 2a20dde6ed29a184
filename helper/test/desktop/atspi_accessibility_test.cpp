// The AT-SPI accessibility service in this process, against the probe application on a private
// X11 desktop. The window list it matches frames against is the test's own, listing the probe's
// real X11 window, so this runs without the X11 backend.
#include "helper/platform/atspi/atspi_accessibility.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <boost/json/object.hpp>
#include <cmath>
#include <deque>
#include <regex>
#include <thread>

#include "helper/platform/atspi/atspi_element.h"
#include "helper/test/desktop/desktop_session.h"

namespace {

using helper_test::DesktopSession;
using platform::AttributeValue;
using platform::AXError;
using platform::Element;

// Checks that reads, writes, actions, hit tests and subtree walks through the service agree with
// what the probe's window shows and reports. One session, one service and one scene file are built
// before the first test and shared through static members, so whatever a test changes in the probe
// stays changed for the tests after it. Tests look elements up by role and title below the probe's
// single window and act on them through the service. They then read the result back or wait for
// the probe's own event. Order matters: the focus test needs an untouched window, and the test
// that stops the probe's process goes last.
struct ProbeWindow {
  // The X window id, which the service must give back from windowNumber.
  std::uint32_t number = 0;
  // Absolute screen coordinates of the client area, without the window manager's decorations.
  platform::Rect bounds;
};

// The probe's client window as the X server knows it.
ProbeWindow probeWindow(const DesktopSession& session) {
  // The session's environment points xwininfo at the private display rather than at the one the
  // tests were started from.
  auto info = testing_support::runProcess(
      {"/usr/bin/xwininfo", "-name", DesktopSession::kProbeName},
      {.input = {}, .env = session.environment(), .timeout = std::chrono::seconds(10)});
  auto field = [&](const std::string& label) {
    std::smatch match;
    // Takes an optional minus sign and 0x prefix, since a window may lie left of or above the
    // screen and the id is printed in hexadecimal.
    const std::regex pattern(label + ":\\s*(-?(0x)?[0-9a-f]+)");
    if (!std::regex_search(info.out, match, pattern)) {
      throw std::runtime_error("xwininfo has no " + label + ": " + info.out + info.err);
    }
    // Base 0 lets the prefix decide: 0x1e00003 is read as hexadecimal, 640 as decimal.
    return std::stoll(match[1].str(), nullptr, 0);
  };
  return {static_cast<std::uint32_t>(field("Window id")),
          {static_cast<double>(field("Absolute upper-left X")),
           static_cast<double>(field("Absolute upper-left Y")), static_cast<double>(field("Width")),
           static_cast<double>(field("Height"))}};
}

// The window system as the service sees it: a fixed list, and background actions run as they
// are.
class ListedWindows final : public platform::WindowService {
 public:
  std::optional<std::vector<platform::WindowListEntry>> windowList() override { return entries; }
  std::vector<platform::Screen> screens() override { return {}; }
  std::optional<platform::Screen> mainScreen() override { return std::nullopt; }
  void actInBackground(platform::Pid, const std::function<void()>& action) override { action(); }

  std::vector<platform::WindowListEntry> entries;
};

platform::WindowListEntry listed(platform::Pid pid, std::uint32_t number, platform::Rect bounds) {
  platform::WindowListEntry entry;
  entry.ownerPid = pid;
  entry.layer = 0;
  entry.number = number;
  entry.bounds = bounds;
  entry.onScreen = true;
  return entry;
}

class AtspiAccessibilityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = DesktopSession::start(whyNot_).release();
    if (!session_) return;
    // libatspi finds the bus through this process's environment: the session's, before its
    // first use.
    for (const auto& entry : session_->environment()) {
      const auto equals = entry.find('=');
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    window_ = probeWindow(*session_);
    const auto pid = session_->probePid();
    const auto& b = window_.bounds;
    // The probe's window after decoys: another window of the probe at the frame GTK 4 would
    // report, and one of another process at the real frame.
    windows_.entries = {listed(pid, 77, {0, 0, b.width, b.height}), listed(pid + 1, 78, b),
                        listed(pid, window_.number, b)};
    service_ = platform::makeAtspiAccessibility(windows_).release();
  }

  static void TearDownTestSuite() {
    delete service_;
    delete session_;
  }

  void SetUp() override {
    // A desktop that could not start skips the test, while a running desktop without a reachable
    // service fails it. The skip has to come first, because the service is null in both cases.
    if (!session_) GTEST_SKIP() << whyNot_;
    ASSERT_NE(service_, nullptr) << "the accessibility bus of the session cannot be reached";
  }

  static platform::AccessibilityService& ax() { return *service_; }
  // Makes a new element on each call, so comparing two of them tests equality by what they stand
  // for, not by object.
  static Element app() { return ax().applicationElement(session_->probePid()); }

  // Folds every error into nullopt, which is enough for tests that only need the value.
  static std::optional<AttributeValue> read(const Element& e, std::string_view attribute) {
    auto result = ax().copyAttributeValue(e, attribute);
    if (!result.ok()) return std::nullopt;
    return std::move(result.value);
  }
  static std::string text(const Element& e, std::string_view attribute) {
    auto value = read(e, attribute);
    const auto* s = value ? std::get_if<std::string>(&*value) : nullptr;
    // The marker stands for a failed read as well as for a value of another type, so either shows
    // up in a failed comparison.
    return s ? *s : "<none>";
  }
  static std::optional<bool> flag(const Element& e, std::string_view attribute) {
    auto value = read(e, attribute);
    const auto* b = value ? std::get_if<bool>(&*value) : nullptr;
    // Keeps a missing flag apart from a false one: expecting false fails when the attribute cannot
    // be read.
    return b ? std::optional<bool>(*b) : std::nullopt;
  }
  static std::vector<Element> elements(const Element& e, std::string_view attribute) {
    auto value = read(e, attribute);
    const auto* list = value ? std::get_if<std::vector<Element>>(&*value) : nullptr;
    // A failed read gives an empty list, so the tree walk in find treats such an element as a
    // leaf.
    return list ? *list : std::vector<Element>{};
  }
  static std::optional<Element> element(const Element& e, std::string_view attribute) {
    auto value = read(e, attribute);
    const auto* found = value ? std::get_if<Element>(&*value) : nullptr;
    return found ? std::optional<Element>(*found) : std::nullopt;
  }
  static std::optional<platform::Rect> frame(const Element& e) {
    auto position = read(e, "AXPosition");
    auto size = read(e, "AXSize");
    // A rectangle needs both reads. With one of them missing there is no frame, rather than one
    // with zeros in it.
    if (!position || !size) return std::nullopt;
    // std::get throws if the attribute holds another type, which fails the test instead of
    // comparing a wrong frame.
    const auto& p = std::get<platform::Point>(*position);
    const auto& s = std::get<platform::Size>(*size);
    return platform::Rect{p.x, p.y, s.width, s.height};
  }
  static std::vector<std::string> actions(const Element& e) {
    auto names = ax().copyActionNames(e);
    // The marker keeps a failed call from passing for an element that offers no actions.
    return names.ok() ? *names.value : std::vector<std::string>{"<failed>"};
  }

  static Element mainWindow() {
    auto windows = elements(app(), "AXWindows");
    // Throws instead of returning an optional, so callers can use the window without a check. A
    // second window would make lookups by title ambiguous.
    if (windows.size() != 1) throw std::runtime_error("the probe should have one window");
    return windows.front();
  }

  // The first element below `root` (breadth first) with this role and title.
  static std::optional<Element> find(const Element& root, std::string_view role,
                                     std::string_view title) {
    std::deque<Element> queue{root};
    // The limit ends the walk after 400 elements even if the tree is huge or leads back into
    // itself. Every visit costs calls to the probe.
    for (int visited = 0; !queue.empty() && visited < 400; ++visited) {
      // Copied, not referenced, because pop_front destroys the queue's own element.
      Element e = queue.front();
      queue.pop_front();
      // The title is read only when the role fits, which saves a call for most elements.
      if (text(e, "AXRole") == role && text(e, "AXTitle") == title) return e;
      for (auto& child : elements(e, "AXChildren")) queue.push_back(child);
    }
    return std::nullopt;
  }
  // For elements a test cannot go on without: absence throws with the role and title. Use find
  // where absence should be an ordinary assertion.
  static Element control(std::string_view role, std::string_view title) {
    auto found = find(mainWindow(), role, title);
    if (!found) throw std::runtime_error("no " + std::string(role) + " " + std::string(title));
    return *found;
  }

  // Waits for the application's own account of an event, which proves that a call took effect and
  // was not merely accepted by the service.
  static bool probeReported(const std::string& event, const std::string& key,
                            const boost::json::value& value) {
    return session_
        ->waitForProbeEvent([&](const boost::json::object& e) {
          // The contains check comes before the lookup because at() throws on a missing key, and
          // events of other kinds may lack this one.
          return e.at("event") == event.c_str() && e.contains(key) && e.at(key) == value;
        })
        .has_value();
  }

  static inline DesktopSession* session_ = nullptr;
  static inline std::string whyNot_;
  static inline platform::AccessibilityService* service_ = nullptr;
  static inline ProbeWindow window_;
  static inline ListedWindows windows_;
};

// Shared edges count as inside, so a rectangle is inside itself. From x 320, width 640 fits within
// x 319, width 642, since 960 is at most 961.
bool inside(const platform::Rect& inner, const platform::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// First: once a menu item has been pressed, GTK marks no widget focused until the window is
// focused anew.
TEST_F(AtspiAccessibilityTest, TheFocusedElementIsFound) {
  // The window manager focuses the new window in its own time.
  auto focused = element(app(), "AXFocusedUIElement");
  // Up to 100 pauses of 50 ms, so about five seconds plus the time of the calls.
  for (int tries = 0; !focused && tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    focused = element(app(), "AXFocusedUIElement");
  }
  ASSERT_TRUE(focused);
  EXPECT_EQ(flag(*focused, "AXFocused"), true);
  // The same element is reached by two routes, the focus attribute and the walk from the window,
  // and both must compare equal.
  EXPECT_EQ(*focused, control("AXButton", "Press Me"));
}

TEST_F(AtspiAccessibilityTest, TheApplicationAndItsWindow) {
  EXPECT_TRUE(ax().isProcessTrusted(false));
  EXPECT_EQ(text(app(), "AXRole"), "AXApplication");
  const Element window = mainWindow();
  EXPECT_EQ(text(window, "AXRole"), "AXWindow");
  EXPECT_EQ(text(window, "AXTitle"), DesktopSession::kProbeName);
  EXPECT_EQ(flag(window, "AXMinimized"), false);
  EXPECT_EQ(flag(window, "AXMain"), true);
  // Compared in both directions, here and on the next line, so that equality does not depend on
  // which side was built from the process id.
  EXPECT_EQ(*element(window, "AXParent"), app());
  EXPECT_EQ(app(), *element(window, "AXParent"));
  // An attribute the service knows but that has nothing to give here is noValue; a name it does
  // not know is attributeUnsupported.
  EXPECT_EQ(ax().copyAttributeValue(app(), "AXParent").error, AXError::noValue);
  EXPECT_EQ(ax().copyAttributeValue(window, "AXNoSuchThing").error, AXError::attributeUnsupported);
  // The frame holds the X11 client window (with the window manager's decorations around it).
  auto bounds = frame(window);
  ASSERT_TRUE(bounds);
  EXPECT_TRUE(inside(window_.bounds, *bounds));
  // Holds only if the frame was matched by process and place together, as the scene lists decoys
  // for each alone.
  EXPECT_EQ(ax().windowNumber(window), window_.number);
  // Only the window itself has a number; a control inside it does not inherit one.
  EXPECT_EQ(ax().windowNumber(control("AXButton", "Press Me")), std::nullopt);
}

TEST_F(AtspiAccessibilityTest, AnUnknownProcessHasNothing) {
  // This is 2147483632, far above the highest process id Linux hands out, so no process can have
  // it. Making the element still succeeds, and the calls on it are what fail.
  const Element nobody = ax().applicationElement(0x7ffffff0);
  EXPECT_EQ(ax().copyAttributeValue(nobody, "AXRole").error, AXError::cannotComplete);
  EXPECT_EQ(ax().copyAttributeValue(nobody, "AXWindows").error, AXError::cannotComplete);
  EXPECT_EQ(ax().elementAtPosition(nobody, 10, 10).error, AXError::cannotComplete);
  EXPECT_EQ(ax().performAction(nobody, "AXPress"), AXError::cannotComplete);
  EXPECT_EQ(ax().setAttributeValue(nobody, "AXValue", std::string("x")), AXError::cannotComplete);
  EXPECT_FALSE(ax().windowNumber(nobody));
  // Equality works from the process id even when nothing answers behind it.
  EXPECT_EQ(nobody, ax().applicationElement(0x7ffffff0));
  EXPECT_FALSE(nobody == app());
}

TEST_F(AtspiAccessibilityTest, ControlsHaveRolesFramesAndActions) {
  const auto windowFrame = *frame(mainWindow());
  // Action lists are compared whole and in order. The table cell keeps the toolkit's own action
  // names, while the buttons' action appears as AXPress.
  const struct {
    std::string_view role;
    std::string_view title;
    std::vector<std::string> actions;
  } cases[] = {
      {"AXMenuBar", "", {}},
      {"AXMenuBarItem", "File", {"AXPress"}},
      {"AXButton", "Press Me", {"AXPress"}},
      {"AXButton", "Reset", {"AXPress"}},
      {"AXTextField", "Name", {"AXConfirm"}},
      {"AXScrollArea", "", {}},
      {"AXTable", "Rows", {}},
      {"AXCell", "Row 1", {"expand or contract", "edit", "activate"}},
      {"AXGroup", "Canvas", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + std::string(c.title));
    auto found = find(mainWindow(), c.role, c.title);
    // Ends the whole test at the first missing control, and the trace names the case.
    ASSERT_TRUE(found);
    auto bounds = frame(*found);
    ASSERT_TRUE(bounds);
    EXPECT_GT(bounds->width, 0);
    EXPECT_GT(bounds->height, 0);
    // Compares against the frame read once at the top, so the window must stay put during the
    // loop.
    EXPECT_TRUE(inside(*bounds, windowFrame));
    EXPECT_EQ(flag(*found, "AXHidden"), false);
    EXPECT_EQ(flag(*found, "AXEnabled"), true);
    EXPECT_EQ(actions(*found), c.actions);
  }
  EXPECT_EQ(frame(control("AXGroup", "Canvas"))->height, 120);
  EXPECT_EQ(text(*element(control("AXTable", "Rows"), "AXParent"), "AXRole"), "AXScrollArea");
}

TEST_F(AtspiAccessibilityTest, PressingAButtonReachesTheApplication) {
  const Element button = control("AXButton", "Press Me");
  // Success says that the call was accepted; the event on the next line shows that the button
  // really fired.
  EXPECT_EQ(ax().performAction(button, "AXPress"), AXError::success);
  EXPECT_TRUE(probeReported("button", "label", "Press Me"));
  EXPECT_EQ(ax().performAction(button, "AXOpen"), AXError::actionUnsupported);
}

// The steps share one field and build on each other's text, so their order matters.
TEST_F(AtspiAccessibilityTest, TextWritesReachTheField) {
  const Element field = control("AXTextField", "Name");
  ASSERT_EQ(ax().setAttributeValue(field, "AXValue", std::string("hello")), AXError::success);
  EXPECT_TRUE(probeReported("text", "value", "hello"));
  EXPECT_EQ(text(field, "AXValue"), "hello");

  // Inserts go in at the caret and leave it after the new text.
  ASSERT_EQ(ax().setAttributeValue(field, "AXSelectedText", std::string("é")), AXError::success);
  // A second insert shows that the first one moved the caret: had it stayed put, the result would
  // read üé.
  ASSERT_EQ(ax().setAttributeValue(field, "AXSelectedText", std::string("ü")), AXError::success);
  const std::string now = text(field, "AXValue");
  // Where the caret stands after AXValue is written is left open: helloéü and éühello both pass.
  // The three checks together still demand each piece whole and nothing more.
  EXPECT_NE(now.find("éü"), std::string::npos) << now;
  EXPECT_NE(now.find("hello"), std::string::npos) << now;
  // Sizes are in bytes: five for hello and two for each accented letter in UTF-8, nine in all.
  EXPECT_EQ(now.size(), std::string("helloéü").size()) << now;
  EXPECT_TRUE(probeReported("text", "value", boost::json::value(now)));
  EXPECT_EQ(ax().setAttributeValue(field, "AXSelectedText", platform::Number{1}),
            AXError::illegalArgument);

  // A selection (made here the way a user's drag would) is replaced.
  ASSERT_EQ(ax().setAttributeValue(field, "AXValue", std::string("hello world")), AXError::success);
  {
    // Direct libatspi calls need the service's lock. The inner block releases it before the reads
    // that follow.
    auto guard = platform::atspi::lock();
    auto* entry = ATSPI_TEXT(platform::atspi::refOf(field).accessible.get());
    // Offsets count characters and the end is exclusive: 6 to 11 in "hello world" covers "world".
    ASSERT_TRUE(atspi_text_add_selection(entry, 6, 11, nullptr));
  }
  EXPECT_EQ(text(field, "AXSelectedText"), "world");
  ASSERT_EQ(ax().setAttributeValue(field, "AXSelectedText", std::string("there")),
            AXError::success);
  EXPECT_EQ(text(field, "AXValue"), "hello there");
  EXPECT_EQ(text(field, "AXSelectedText"), "");
  EXPECT_TRUE(probeReported("text", "value", "hello there"));
  EXPECT_EQ(ax().setAttributeValue(control("AXButton", "Reset"), "AXValue", std::string("x")),
            AXError::attributeUnsupported);
}

TEST_F(AtspiAccessibilityTest, TheMenuBarHoldsMenusOfItems) {
  auto bar = element(app(), "AXMenuBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(text(*bar, "AXRole"), "AXMenuBar");
  auto titles = [&](const Element& e) {
    std::vector<std::string> out;
    for (const auto& child : elements(e, "AXChildren")) out.push_back(text(child, "AXTitle"));
    return out;
  };
  EXPECT_EQ(titles(*bar), (std::vector<std::string>{"File", "Edit"}));
  const Element file = elements(*bar, "AXChildren").at(0);
  const auto menus = elements(file, "AXChildren");
  // A menu bar item holds exactly one menu, and the items sit a level below that, so code walking
  // menus must go through it.
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(text(menus[0], "AXRole"), "AXMenu");
  // Walking up must pass through the same levels as walking down.
  EXPECT_EQ(*element(menus[0], "AXParent"), file);
  EXPECT_EQ(titles(menus[0]), (std::vector<std::string>{"Open", "Save As\u2026", "Quit"}));
  const Element saveAs = elements(menus[0], "AXChildren").at(1);
  EXPECT_EQ(text(saveAs, "AXRole"), "AXMenuItem");
  EXPECT_EQ(*element(saveAs, "AXParent"), menus[0]);
  EXPECT_EQ(flag(saveAs, "AXEnabled"), true);
  // The item is pressed without the test opening its menu first.
  EXPECT_EQ(ax().performAction(saveAs, "AXPress"), AXError::success);
  EXPECT_TRUE(probeReported("menu", "item", "Save As\u2026"));
}

TEST_F(AtspiAccessibilityTest, HitTestingFindsTheDeepestElement) {
  for (const auto& [role, title] :
       {std::pair<std::string_view, std::string_view>{"AXButton", "Press Me"},
        {"AXGroup", "Canvas"},
        {"AXTextField", "Name"},
        // Below a notebook whose own answer stops at itself (its hidden tab has no extents).
        {"AXTextArea", "Notes"}}) {
    SCOPED_TRACE(std::string(title));
    const Element wanted = control(role, title);
    // The centre of the control is the probe point, as far as possible from edges shared with
    // neighbours.
    const auto bounds = *frame(wanted);
    auto hit = ax().elementAtPosition(app(), static_cast<float>(bounds.midX()),
                                      static_cast<float>(bounds.midY()));
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(*hit.value, wanted);
  }
  // The point lies outside the probe's window, which is an ordinary miss and not a failure.
  EXPECT_EQ(ax().elementAtPosition(app(), 2, 2).error, AXError::noValue);
  // NaN cannot be compared with any frame, so it is refused as a bad argument instead of being
  // reported as a miss.
  EXPECT_EQ(ax().elementAtPosition(app(), std::nanf(""), 2).error, AXError::illegalArgument);
}

TEST_F(AtspiAccessibilityTest, TheScrollBarMovesAsAShareOfItsRange) {
  auto bar = element(control("AXScrollArea", ""), "AXVerticalScrollBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(text(*bar, "AXRole"), "AXScrollBar");
  // The value written is a fraction of the range: 0.5 means halfway, whatever units the toolkit
  // scrolls in.
  ASSERT_EQ(ax().setAttributeValue(*bar, "AXValue", platform::Number{0.5}), AXError::success);
  // The probe reports in its own units, so only movement away from zero is checked here; the share
  // is checked by reading it back.
  EXPECT_TRUE(session_->waitForProbeEvent([](const boost::json::object& e) {
    return e.at("event") == "scroll" && e.at("value").to_number<double>() > 0;
  }));
  auto value = read(*bar, "AXValue");
  ASSERT_TRUE(value);
  // Accepts 0.49 to 0.51, leaving room for rounding on the way to the toolkit and back.
  EXPECT_NEAR(std::get<platform::Number>(*value).value, 0.5, 0.01);
}

// A value as text, for comparing readings: its error, or its kind and contents.
std::string describe(const platform::AXResult<AttributeValue>& result) {
  // The error code is part of the text, so two reads that fail in different ways do not compare
  // equal.
  if (!result.ok()) return "error " + std::to_string(static_cast<int>(result.error));
  const AttributeValue& v = *result.value;
  if (const auto* s = std::get_if<std::string>(&v)) return "string " + *s;
  if (const auto* n = std::get_if<platform::Number>(&v))
    return "number " + std::to_string(n->value);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const auto* p = std::get_if<platform::Point>(&v)) {
    return "point " + std::to_string(p->x) + "," + std::to_string(p->y);
  }
  if (const auto* z = std::get_if<platform::Size>(&v)) {
    return "size " + std::to_string(z->width) + "x" + std::to_string(z->height);
  }
  // Other kinds, such as elements and lists of them, are compared by type only and not by content.
  return "kind " + std::to_string(v.index());
}

std::string describe(const platform::ElementReading& reading) {
  std::string out = "depth " + std::to_string(reading.depth) + ":";
  for (const auto& value : reading.attributes) out += " [" + describe(value) + "]";
  // Without details there is nothing more to compare; the marker added below makes a reading with
  // details differ from one without.
  if (!reading.detailed) return out;
  out += " details:";
  for (const auto& value : reading.details) out += " [" + describe(value) + "]";
  if (!reading.actions.ok()) return out + " actions failed";
  for (const auto& action : *reading.actions.value) out += " " + action;
  return out;
}

// The subtree read asks many elements at once; its readings must be those of the reads one
// attribute at a time, for every element of the window (menus of items included).
TEST_F(AtspiAccessibilityTest, SubtreeReadsAnswerAsReadsOneByOne) {
  // The first list is read for every element, the second only where the function returns true: at
  // depths 0, 2, 4 and so on.
  const platform::SubtreeRead read{
      {"AXHidden", "AXEnabled", "AXFocused", "AXPosition", "AXSize", "AXRole"},
      {"AXSubrole", "AXTitle", "AXDescription", "AXHelp", "AXValue"},
      // Details of every other level only: elements read in part and in full side by side.
      [](const platform::ElementReading& reading) { return reading.depth % 2 == 0; }};
  auto walk = [&](bool atOnce) {
    std::vector<std::string> readings;
    auto visit = [&](const platform::ElementReading& reading) {
      readings.push_back(describe(reading));
      return true;
    };
    if (atOnce) {
      ax().readSubtree(mainWindow(), read, 1500, 24, visit);
    } else {
      // Naming the base class bypasses the virtual call and runs the general version, which serves
      // as the reference for the service's own.
      ax().AccessibilityService::readSubtree(mainWindow(), read, 1500, 24, visit);
    }
    return readings;
  };
  const auto oneByOne = walk(false);
  const auto atOnce = walk(true);
  // Keeps the comparison below from passing on two empty or nearly empty walks.
  EXPECT_GT(oneByOne.size(), 30u);
  EXPECT_EQ(atOnce, oneByOne);
  // Stopping early stops the walk there.
  int visited = 0;
  ax().readSubtree(mainWindow(), read, 1500, 24,
                   [&](const platform::ElementReading&) { return ++visited < 5; });
  // The fifth visit returns false. A walk that went on after it would count six or more.
  EXPECT_EQ(visited, 5);
}

TEST_F(AtspiAccessibilityTest, ThreadsShareTheServiceSafely) {
  const Element button = control("AXButton", "Press Me");
  // Read before the threads start and only compared afterwards, so sharing it needs no lock.
  const auto expected = *frame(button);
  // Threads only count their mismatches, and the one assertion runs on the main thread after they
  // finish.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Four threads of 50 rounds make 200 checks, each with several calls that can interleave.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // Elements are made and released on every thread.
        const auto windows = elements(app(), "AXWindows");
        const bool right = windows.size() == 1 && text(button, "AXTitle") == "Press Me" &&
                           frame(button) == expected &&
                           text(*element(button, "AXParent"), "AXRole") == "AXGroup";
        if (!right) ++wrong;
      }
    });
  }
  // Joining comes first because the threads use this function's locals by reference and the count
  // is final only then.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// Last: the probe stops answering for a while.
TEST_F(AtspiAccessibilityTest, AnApplicationThatDoesNotAnswerFailsTheCallAndRecovers) {
  // Looked up while the probe still answers, since the search itself needs replies.
  const Element field = control("AXTextField", "Name");
  const pid_t probe = session_->probePid();
  // Guards the signal below: kill with 0 or a negative id would reach whole groups of processes,
  // this one included.
  ASSERT_GT(probe, 0);
  ASSERT_EQ(::kill(probe, SIGSTOP), 0);
  {
    struct Resume {
      pid_t pid;
      // Runs on every way out of the block, an exception included, so the probe is not left
      // stopped for the teardown.
      ~Resume() { ::kill(pid, SIGCONT); }
    } resume{probe};
    EXPECT_EQ(ax().copyAttributeValue(field, "AXValue").error, AXError::cannotComplete);
    EXPECT_EQ(ax().setAttributeValue(field, "AXValue", std::string("late")),
              AXError::cannotComplete);
  }
  // The element from before the pause works again, without a new lookup or a new service.
  EXPECT_TRUE(ax().copyAttributeValue(field, "AXValue").ok());
}

}  // namespace
