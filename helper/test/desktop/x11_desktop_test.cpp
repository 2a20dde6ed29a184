// The helper on a real X11 desktop (Xvfb, openbox, the probe application): what the X11
// backend finds and does, checked against what the probe and the X server report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "helper/test/capture_support.h"
#include "helper/test/desktop/desktop_test.h"

namespace {

using helper_test::DesktopSession;
using namespace std::chrono_literals;

using X11DesktopTest = helper_test::DesktopTest;

// What xwininfo (an X client of its own) says of a window: absolute position and size.
std::map<std::string, std::int64_t> xwininfo(const DesktopSession& session, std::uint64_t id) {
  // The session's environment is handed over so that xwininfo connects to the same display as the
  // probe, not to the one the tests were started from. The id goes in as decimal text, which
  // xwininfo accepts just as it does hex.
  auto result =
      testing_support::runProcess({"/usr/bin/xwininfo", "-id", std::to_string(id)},
                                  {.input = {}, .env = session.environment(), .timeout = 10s});
  std::map<std::string, std::int64_t> out;
  // The anchor at the line start keeps out xwininfo's "Relative upper-left" and "Border width"
  // lines. The sign is optional because a window may begin left of or above the screen: "
  // Absolute upper-left X:  -12" gives that key with -12.
  const std::regex line(
      R"(^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+))");
  std::istringstream in(result.out);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    // Lines that don't match are skipped, so without usable output the map stays empty. The tests
    // read it with operator[], which then gives 0 for a missing key, and a real window's width and
    // height can't equal that.
    if (std::regex_search(text, match, line)) out[match[1]] = std::stoll(match[2]);
  }
  return out;
}

// A bare X server: no window manager lists the clients, so the root window's children do.
class X11WithoutWindowManagerTest : public X11DesktopTest {
 protected:
  // Hides the base fixture's static function of the same name. GoogleTest calls it once before the
  // suite's first test, so the session without a window manager is shared by the tests of this
  // fixture and kept apart from the X11DesktopTest suite.
  static void SetUpTestSuite() { startSession(false); }
};

// Walks the whole chain without a window manager: finding the window, its geometry, the
// application behind it and a capture. The geometry is compared with xwininfo's, a second source
// that doesn't go through the helper.
TEST_F(X11WithoutWindowManagerTest, TheRootsChildrenGiveTheWindowAndItsApplication) {
  auto window = probeWindow();
  EXPECT_EQ(window.at("title"), "Velto Probe");
  auto info = xwininfo(session(), window.at("window_id").to_number<std::uint64_t>());
  EXPECT_EQ(bound(window, "x"), info["Absolute upper-left X"]);
  EXPECT_EQ(bound(window, "y"), info["Absolute upper-left Y"]);
  EXPECT_EQ(bound(window, "w"), info["Width"]);
  EXPECT_EQ(bound(window, "h"), info["Height"]);
  auto resolved = result("resolve_app", {{"app", "Velto Probe"}});
  EXPECT_EQ(resolved.at("pid").as_int64(), static_cast<std::int64_t>(session().probePid()));
  auto capture = result("capture_window", {{"bundleId", DesktopSession::kProbeBundleId}});
  auto image = helper_test::decodeReplyImage(capture);
  // 60 pixels up from the bottom edge, halfway across, is a point inside the blue canvas. Reading
  // that colour there shows that the capture holds the window's painted content and not just an
  // image of the right size.
  EXPECT_EQ(helper_test::pixelAt(image, image.width / 2, image.height - 60), 0x1966CCu);
}

// The same application is looked up in two ways, through the list and by a single name, and both
// have to give the same id, display name and pid. The pid comes from the session that started the
// probe, so it doesn't depend on the helper.
TEST_F(X11DesktopTest, ListAppsAndResolveAppFindTheProbeByItsDesktopEntry) {
  const auto pid = static_cast<std::int64_t>(session().probePid());
  // The query is in lower case while the display name is "Velto Probe", so the filter has to match
  // without regard to case.
  auto listed = result("list_apps", {{"query", "velto"}});
  const auto& apps = listed.at("apps").as_array();
  auto probe = std::find_if(apps.begin(), apps.end(), [](const boost::json::value& app) {
    return app.at("bundleId") == DesktopSession::kProbeBundleId;
  });
  // Fatal, because the lines below dereference the iterator, which isn't allowed at the end of the
  // array. The whole reply is printed to show what was listed instead.
  ASSERT_NE(probe, apps.end()) << listed;
  EXPECT_EQ(probe->at("displayName"), DesktopSession::kProbeName);
  EXPECT_EQ(probe->at("running"), true);
  EXPECT_EQ(probe->at("pid").as_int64(), pid);
  // Listed once: running, not again as installed.
  EXPECT_EQ(std::count_if(apps.begin(), apps.end(),
                          [](const boost::json::value& app) {
                            return app.at("bundleId") == DesktopSession::kProbeBundleId;
                          }),
            1);

  // The full name, the id in lower case and a mere part of the name must lead to the same
  // application. The reply gives the id in its own spelling, with the capital P, not in that of
  // the query.
  for (const char* query : {"Velto Probe", "org.velto.probe", "probe"}) {
    SCOPED_TRACE(query);
    auto resolved = result("resolve_app", {{"app", query}});
    EXPECT_EQ(resolved.at("bundleId"), DesktopSession::kProbeBundleId);
    EXPECT_EQ(resolved.at("displayName"), DesktopSession::kProbeName);
    EXPECT_EQ(resolved.at("running"), true);
    EXPECT_EQ(resolved.at("pid").as_int64(), pid);
    EXPECT_EQ(resolved.at("path"), "/Applications/org.velto.Probe.app");
  }
}

// Checks the listing against the X server's figures. The helper's coordinates must be absolute
// screen positions of the window's own area, since that is what xwininfo's "Absolute upper-left"
// and its width and height describe.
TEST_F(X11DesktopTest, ListWindowsGivesTheProbeWindowWithTheServersGeometry) {
  auto window = probeWindow();
  EXPECT_EQ(window.at("title"), "Velto Probe");
  EXPECT_EQ(window.at("is_minimized"), false);
  EXPECT_EQ(window.at("is_off_space"), false);
  auto info = xwininfo(session(), window.at("window_id").to_number<std::uint64_t>());
  EXPECT_EQ(bound(window, "x"), info["Absolute upper-left X"]);
  EXPECT_EQ(bound(window, "y"), info["Absolute upper-left Y"]);
  EXPECT_EQ(bound(window, "w"), info["Width"]);
  EXPECT_EQ(bound(window, "h"), info["Height"]);
  // A floor that doesn't depend on xwininfo: if both sources gave 0, the comparisons above would
  // still hold, but this one would not.
  EXPECT_GE(bound(window, "w"), 300);
}

TEST_F(X11DesktopTest, CaptureWindowShowsTheBlueCanvasAtTheBottomOfTheWindow) {
  auto window = probeWindow();
  auto reply = result("capture_window", {{"bundleId", DesktopSession::kProbeBundleId}});
  EXPECT_EQ(reply.at("capture_path"), "sckit");
  EXPECT_EQ(reply.at("scale").to_number<double>(), 1);
  auto image = helper_test::decodeReplyImage(reply);
  // Fatal, because the samples below are taken at offsets from the right and bottom edges. With
  // scale 1 a pixel of the image is one unit of the window's bounds, so the two sizes can be
  // compared directly.
  ASSERT_EQ(static_cast<std::int64_t>(image.width), bound(window, "w"));
  ASSERT_EQ(static_cast<std::int64_t>(image.height), bound(window, "h"));
  // The canvas paints (0.1, 0.4, 0.8): 0x1966CC in 8 bits.
  const auto canvasY = image.height - 60;
  // Near the left edge, the middle and near the right edge: the canvas must span the full width,
  // so an image that is shifted or cut off at one side fails. The 10 is written as a size_t
  // because the elements of such a list need one common type.
  for (std::size_t x : {std::size_t{10}, image.width / 2, image.width - 10}) {
    EXPECT_EQ(helper_test::pixelAt(image, x, canvasY), 0x1966CCu) << "at x " << x;
  }
  // Above it the window shows its ordinary (not blue) background.
  EXPECT_NE(helper_test::pixelAt(image, image.width / 2, 2), 0x1966CCu);
}

// Runs the separate screenshot program on the window id that the helper reported, so the two must
// agree on what the id means. The PNG must have the size of the listed bounds and the canvas
// colour at the usual point.
TEST_F(X11DesktopTest, TheScreenshotToolWritesTheSameWindowAsAPng) {
  auto window = probeWindow();
  // The process id in the name keeps test programs that run at the same time from writing into
  // each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("velto-x11-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "window.png").string();
  auto result =
      testing_support::runProcess({X11_SCREENCAPTURE_PATH, "-x", "-o", "-l",
                                   std::to_string(window.at("window_id").as_int64()), path},
                                  {.input = {}, .env = session().environment(), .timeout = 30s});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line could be
  // read as the declaration of a function. The bytes are in memory before the folder is removed,
  // and decoding needs just those.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  auto image = helper::decodePng(bytes);
  // Fatal, because the image is dereferenced below and a file that is missing or can't be decoded
  // gives none.
  ASSERT_TRUE(image);
  EXPECT_EQ(static_cast<std::int64_t>(image->width), bound(window, "w"));
  EXPECT_EQ(static_cast<std::int64_t>(image->height), bound(window, "h"));
  EXPECT_EQ(helper_test::pixelAt(*image, image->width / 2, image->height - 60), 0x1966CCu);

  // The same call with an id that isn't the probe's window must end with exit code 1, so a caller
  // can tell a missing window from a written file.
  auto missing =
      testing_support::runProcess({X11_SCREENCAPTURE_PATH, "-x", "-o", "-l", "1", path},
                                  {.input = {}, .env = session().environment(), .timeout = 30s});
  EXPECT_EQ(missing.exitCode, 1);
}

// Follows one click and one typed text from the helper through the X server to the probe. The
// order matters: the click gives the canvas the keyboard focus, without which the typed keys would
// not be reported by it.
TEST_F(X11DesktopTest, DisplayClickAndTypeReachTheCanvasThroughTheServersInput) {
  auto window = probeWindow();
  const auto [x, y] = canvasPoint(window);
  auto clicked = result("display_click", {{"x", x}, {"y", y}});
  EXPECT_EQ(clicked.at("ok"), true);
  // The reply can arrive before the probe has handled the click, so the test waits for the probe's
  // own report and doesn't look at it just once. The result is tested before use, as it is empty
  // when no such event comes.
  auto click = session().waitForProbeEvent(
      [](const boost::json::object& e) { return e.at("event") == "canvas-click"; });
  ASSERT_TRUE(click) << "the canvas saw no click";
  EXPECT_EQ(click->at("sent"), false);  // from the server's input, not sent by a client
  EXPECT_EQ(click->at("button").as_int64(), 1);
  // The probe reports positions as floating-point numbers, so they are rounded before they are
  // compared with the whole coordinates that were sent.
  EXPECT_EQ(std::lround(click->at("root_x").to_number<double>()), x);
  EXPECT_EQ(std::lround(click->at("root_y").to_number<double>()), y);

  // The click leaves the pointer where it clicked, and the window under it has become the active
  // one. Both are read back through the helper's own commands.
  auto cursor = result("cursor_position");
  EXPECT_EQ(cursor.at("x").to_number<double>(), x);
  EXPECT_EQ(cursor.at("y").to_number<double>(), y);
  auto frontmost = result("frontmost");
  EXPECT_EQ(frontmost.at("bundleId"), DesktopSession::kProbeBundleId);

  // "é" has no key on the server's keyboard map: it is typed through a key mapped for it.
  auto typed = result("display_type", {{"text", "hé!"}});
  EXPECT_EQ(typed.at("ok"), true);
  struct Expected {
    const char* name;
    const char* text;
  };
  for (auto expected : {Expected{"h", "h"}, Expected{"eacute", "é"}, Expected{"exclam", "!"}}) {
    SCOPED_TRACE(expected.name);
    // The event kind is tested first because other events need not have a "name", and at() throws
    // on a missing member. The name is the X key symbol and the text is what the key produces, so
    // "!" is awaited as "exclam".
    auto key = session().waitForProbeEvent([&](const boost::json::object& e) {
      return e.at("event") == "key" && e.at("name") == expected.name;
    });
    ASSERT_TRUE(key) << "the canvas saw no key " << expected.name;
    EXPECT_EQ(key->at("text"), expected.text);
    EXPECT_EQ(key->at("sent"), false);
  }
}

TEST_F(X11DesktopTest, DisplayKeyAndScrollReachTheProbeThroughTheServersInput) {
  auto window = probeWindow();
  const auto [x, y] = canvasPoint(window);
  result("display_click", {{"x", x}, {"y", y}});
  // Waits until the canvas has seen the click, and so has the focus, before keys are sent. Keys
  // sent too early could go to another widget or be missed.
  ASSERT_TRUE(session().waitForProbeEvent(
      [](const boost::json::object& e) { return e.at("event") == "canvas-click"; }));
  // Shift from the combination and from the symbol's own key.
  for (auto [combo, name] : {std::pair{"shift+b", "B"}, std::pair{"at", "at"}}) {
    SCOPED_TRACE(combo);
    result("display_key", {{"combo", combo}});
    EXPECT_TRUE(session().waitForProbeEvent([&](const boost::json::object& e) {
      return e.at("event") == "key" && e.at("name") == name && e.at("sent") == false;
    }));
  }

  // The list sits right above the canvas; a scroll down moves it down.
  const auto listY = bound(window, "y") + bound(window, "h") - 120 - 60;
  // 120 up from the window's bottom edge clears the canvas and 60 more lands in the list: with y
  // 100 and height 600 the point is at 520. A negative dy scrolls down, which the probe reports as
  // a value above 0.
  result("display_scroll", {{"x", x}, {"y", listY}, {"dy", -200}});
  auto scrolled = session().waitForProbeEvent(
      [](const boost::json::object& e) { return e.at("event") == "scroll"; });
  ASSERT_TRUE(scrolled) << "the list did not scroll";
  EXPECT_GT(scrolled->at("value").to_number<double>(), 0);
}

// The screen is captured from its origin at scale 1, so a screen coordinate is also a pixel index.
// That is why the canvas point can be used on the image as it is, with no window offset taken off.
TEST_F(X11DesktopTest, CaptureDisplayShowsTheScreenWithTheProbeOnIt) {
  auto window = probeWindow();
  auto shot = result("capture_display");
  EXPECT_EQ(shot.at("display"), (boost::json::object{{"x", 0}, {"y", 0}, {"w", 1280}, {"h", 800}}));
  auto image = helper_test::decodeReplyImage(shot);
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 800u);
  const auto [x, y] = canvasPoint(window);
  EXPECT_EQ(helper_test::pixelAt(image, static_cast<std::size_t>(x), static_cast<std::size_t>(y)),
            0x1966CCu);
}

TEST_F(X11DesktopTest, BackgroundClickAndKeyAreSentToTheProbesWindow) {
  // The canvas offers no accessibility action, so click falls back to events sent to the
  // process's window, as key always does; GTK 3 takes them and marks them as sent.
  auto window = probeWindow();
  // These are offsets within the window, unlike the screen coordinates of display_click. The
  // helper adds the window's origin: for a window at (100, 50) that is 400 wide, x is 200 and the
  // probe must report root_x 300.
  const auto x = bound(window, "w") / 2;
  const auto y = bound(window, "h") - 60;
  auto clicked =
      result("click", {{"bundleId", DesktopSession::kProbeBundleId}, {"x", x}, {"y", y}});
  EXPECT_EQ(clicked.at("path"), "cgevent");
  // Asking for "sent" in the predicate skips clicks that came through the server's input, so that
  // only an event sent by a client can satisfy the wait.
  auto click = session().waitForProbeEvent([](const boost::json::object& e) {
    return e.at("event") == "canvas-click" && e.at("sent") == true;
  });
  ASSERT_TRUE(click) << "the canvas saw no sent click";
  EXPECT_EQ(std::lround(click->at("root_x").to_number<double>()), bound(window, "x") + x);
  EXPECT_EQ(std::lround(click->at("root_y").to_number<double>()), bound(window, "y") + y);

  result("key", {{"bundleId", DesktopSession::kProbeBundleId}, {"combo", "a"}});
  auto key = session().waitForProbeEvent(
      [](const boost::json::object& e) { return e.at("event") == "key" && e.at("sent") == true; });
  ASSERT_TRUE(key) << "the canvas saw no sent key";
  EXPECT_EQ(key->at("name"), "a");
}

// The value of `name` in the session's environment.
std::string sessionVariable(const DesktopSession& session, const std::string& name) {
  for (const auto& entry : session.environment()) {
    // The "=" belongs to the prefix, so a longer variable that merely starts with the same name
    // isn't taken. The first matching entry wins, and an absent variable gives an empty string.
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  }
  return {};
}

TEST_F(X11DesktopTest, OpenAppRunsTheDesktopEntrysExecLineWithoutAShell) {
  const std::filesystem::path data = sessionVariable(session(), "XDG_DATA_HOME");
  // The started program writes its arguments to this file, which is how the test sees them. With
  // "python3 -c" the file path is sys.argv[1], and the rest, joined with "|", shows where each
  // argument begins and ends.
  const auto out = data / "exec-arguments.txt";
  // Quoting, an escaped "$" that a shell would expand, "%%", "%c", and file and URL codes
  // (dropped, alone or inside an argument).
  std::ofstream(data / "applications" / "org.velto.ExecProbe.desktop")
      << "[Desktop Entry]\nType=Application\nName=Exec Probe\n"
      << "Exec=/usr/bin/python3 -c \"import sys; open(sys.argv[1], 'w')"
         ".write('|'.join(sys.argv[2:]))\" "
      << out.string() << " \"%c\" 100%% \"\\\\$HOME\" %U --flag=%f\n";

  auto opened = result("open_app", {{"app", "Exec Probe"}});
  EXPECT_EQ(opened.at("bundleId"), "org.velto.ExecProbe");
  EXPECT_EQ(opened.at("was_running"), false);
  std::string written;
  // The program runs on its own after the reply, so the file is polled for up to ten seconds (100
  // times 100 ms). While it doesn't exist yet the stream reads nothing and the loop goes on.
  for (int wait = 0; wait < 100 && written.empty(); ++wait) {
    std::this_thread::sleep_for(100ms);
    std::ifstream in(out);
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // "%c" becomes the entry's name and stays one argument despite its space, and "100%%" becomes
  // "100%". The file holds "\\$HOME": the first unescaping leaves "\$", the quoting rule then "$",
  // and no variable is expanded. "%U" vanishes without leaving an empty argument, while
  // "--flag=%f" keeps its own text.
  EXPECT_EQ(written, "Exec Probe|100%|$HOME|--flag=");
}

TEST_F(X11DesktopTest, InstalledApplicationsAreTheVisibleDesktopEntriesOfTheDataFolders) {
  const std::filesystem::path home = sessionVariable(session(), "XDG_DATA_HOME");
  const auto system = home.parent_path() / "system-data";
  std::filesystem::create_directories(system / "applications" / "kit");
  // Writes the lines that the entries have in common, then the body with the name and any special
  // keys. The stream is a temporary, so the file is flushed and closed at the end of the
  // statement, before the helper reads it.
  auto entry = [](const std::filesystem::path& path, const std::string& body) {
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nExec=/bin/true\n" << body;
  };
  // The user's folder comes first; a subfolder's entries get "<folder>-" ids.
  entry(home / "applications" / "org.kestrel.Shadowed.desktop", "Name=Kestrel Mine\n");
  entry(system / "applications" / "org.kestrel.Shadowed.desktop", "Name=Kestrel System\n");
  entry(system / "applications" / "kit" / "tool.desktop", "Name=Kestrel Kit Tool\n");
  entry(system / "applications" / "org.kestrel.NoDisplay.desktop",
        "Name=Kestrel N\nNoDisplay=true\n");
  entry(system / "applications" / "org.kestrel.Hidden.desktop", "Name=Kestrel H\nHidden=true\n");
  std::ofstream(system / "applications" / "org.kestrel.Link.desktop")
      << "[Desktop Entry]\nType=Link\nName=Kestrel Link\nURL=https://example.com/\n";

  // A copy, so the extra data folder applies to this one run and the session that the other tests
  // use stays as it was.
  auto env = session().environment();
  env.push_back("XDG_DATA_DIRS=" + system.string());
  auto run = testing_support::runProcess({HELPER_PATH, "list_apps", R"({"query":"kestrel"})"},
                                         {.input = {}, .env = env, .timeout = 60s});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Kept as a value and not as a reference, because the parsed document is a temporary that is
  // gone after this statement.
  const auto apps = boost::json::parse(run.out).at("result").at("apps").as_array();
  std::map<std::string, std::string> names;
  for (const auto& app : apps) {
    names[std::string(app.at("bundleId").as_string())] = app.at("displayName").as_string();
  }
  // Comparing the whole map also proves what is absent: the entries with NoDisplay or Hidden and
  // the link must not appear. "Kestrel Mine" shows that the user's file hides the system's one
  // with the same id, and kit/tool.desktop becomes "kit-tool".
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"org.kestrel.Shadowed", "Kestrel Mine"},
                                                       {"kit-tool", "Kestrel Kit Tool"}}))
      << run.out;
}

TEST_F(X11DesktopTest, TheClipboardRoundTripsAndCountsChanges) {
  // Characters of one, two, three and four bytes in UTF-8 and a line break, so a conversion that
  // handles just part of Unicode shows up as a difference.
  const std::string text = "Grüße, 世界 🌍\nsecond line";
  auto written = result("write_clipboard", {{"text", text}});
  EXPECT_EQ(written.at("ok"), true);
  const auto count = written.at("changeCount").as_int64();

  // Another helper process reads what the first one left: the text and the same count.
  for (int read = 0; read < 2; ++read) {
    auto back = result("read_clipboard");
    EXPECT_EQ(back.at("text").as_string(), text);
    EXPECT_EQ(back.at("hasText"), true);
    EXPECT_EQ(back.at("changeCount").as_int64(), count);
  }

  auto again = result("write_clipboard", {{"text", "next"}});
  EXPECT_EQ(again.at("ok"), true);
  // Only a rise is required, not a step of exactly one, since a single write may count as more
  // than one change.
  EXPECT_GT(again.at("changeCount").as_int64(), count);
  EXPECT_EQ(result("read_clipboard").at("text"), "next");
}

TEST_F(X11DesktopTest, AWaylandSessionIsNotedOnceOnStandardErrorOnly) {
  // Two requests in line mode: the note comes once per process, before any reply matters.
  const std::string requests =
      R"({"id":1,"cmd":"list_windows","args":{"bundleId":"org.velto.Probe"}})"
      "\n"
      R"({"id":2,"cmd":"resolve_app","args":{"app":"Velto Probe"}})"
      "\n";
  // Both runs set the variable, once to an empty value and once to a name, so they differ in
  // nothing else. An empty value has to count as no Wayland session.
  auto run = [&](const std::string& wayland) {
    auto env = session().environment();
    env.push_back("WAYLAND_DISPLAY=" + wayland);
    return testing_support::runProcess({HELPER_PATH},
                                       {.input = requests, .env = env, .timeout = 60s});
  };
  const auto x11 = run("");
  const auto wayland = run("wayland-0");
  ASSERT_EQ(x11.exitCode, 0) << x11.err;
  ASSERT_EQ(wayland.exitCode, 0) << wayland.err;
  // One line for each request. The count also makes sure that the comparison below isn't between
  // two empty outputs.
  EXPECT_EQ(std::count(x11.out.begin(), x11.out.end(), '\n'), 2) << x11.out;
  // Standard output carries the protocol, so the note must not change a byte of it, or a client
  // reading replies line by line would trip over it.
  EXPECT_EQ(wayland.out, x11.out);
  EXPECT_EQ(x11.err.find("Wayland"), std::string::npos) << x11.err;
  EXPECT_EQ(std::count(wayland.err.begin(), wayland.err.end(), '\n'), 1) << wayland.err;
  EXPECT_NE(wayland.err.find("XWayland"), std::string::npos) << wayland.err;
}

}  // namespace
