// "capture_window" and "capture_display" through the built helper on the simulated desktop.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "helper/test/capture_support.h"
#include "helper/test/support/sim_desktop.h"

namespace {

namespace json = boost::json;
using helper_test::decodeReplyImage;
using helper_test::pixelAt;
using helper_test::SimDesktop;

// An editor with a main window, a larger secondary window and a window on another Space, and
// a viewer that runs twice; one 1440 × 900 screen of scale 2.
constexpr char kScene[] = R"({
  "screens": [{"frame": [0, 0, 1440, 900], "scale": 2}],
  "apps": [
    {"pid": 501, "bundleId": "com.example.editor", "name": "Editor",
     "ax": {"windows": [{"windowNumber": 11, "AXMain": true}]}},
    {"pid": 601, "bundleId": "com.example.viewer", "name": "Viewer"},
    {"pid": 602, "bundleId": "com.example.viewer", "name": "Viewer"}
  ],
  "windows": [
    {"pid": 501, "number": 11, "bounds": [100, 100, 400, 300], "title": "Main", "color": "#3366cc"},
    {"pid": 501, "number": 12, "bounds": [600, 100, 500, 400], "title": "Big", "color": "#33cc66"},
    {"pid": 501, "number": 13, "bounds": [0, 0, 300, 200], "title": "Away", "color": "#cc3333",
     "onScreen": false},
    {"pid": 601, "number": 21, "bounds": [100, 500, 300, 300], "title": "V1", "color": "#aa00aa"},
    {"pid": 602, "number": 22, "bounds": [600, 550, 300, 250], "title": "V2", "color": "#00aaaa"}
  ]
})";

// Background colour expected at points that no drawn window covers. The display tests also use it
// to show that a filtered-out window really is gone from the picture. It is in the 0xRRGGBB form
// that pixelAt returns, so it carries no alpha.
constexpr std::uint32_t kDesktop = 0x202020;

// GoogleTest builds a new fixture for each test, so each test has its own SimDesktop and must set
// its scene before asking for a reply. Within one test the desktop stays the same, which is why
// loops over several cases call useScene again for each case.
class CaptureTest : public ::testing::Test {
 protected:
  // Starts from kScene on each call, so changes from an earlier call do not pile up. A change
  // replaces a whole top-level key: passing "windows" with one window drops the five windows of
  // the base scene, while "apps" and "screens" stay as they were.
  void useScene(const json::object& changes = {}) {
    auto scene = json::parse(kScene).as_object();
    for (const auto& [key, value] : changes) scene[key] = value;
    desktop.setScene(scene);
  }

  json::object reply(const std::string& cmd, const json::object& args) {
    return desktop.reply(cmd, args);
  }

  // Names left in the temporary folder.
  std::vector<std::string> leftovers() const {
    // The listing is not recursive: a folder left behind shows up as one name, whatever it holds.
    // Directory order is unspecified, which does no harm here because the tests compare only with
    // an empty list.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(desktop.tmp())) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  SimDesktop desktop;
};

// Builds the complete error reply. The tests compare it as a whole, so a changed message, an extra
// field or a different id fails them too, not only a wrong code.
json::object failure(const char* code, const char* message) {
  return {{"code", code}, {"error", message}, {"id", 0}, {"ok", false}};
}

// One message serves for a tool that fails, for one that gives no usable picture and for a window
// the tool cannot see, so callers cannot tell these cases apart.
const char kFallbackFailed[] =
    "screencapture fallback failed (Screen Recording permission? window on-screen?)";

// Window 13 has "onScreen" false. The screenshot tool cannot capture such a window, so this test
// needs the service to answer and would fail if the request took the fallback.
TEST_F(CaptureTest, WindowComesFromTheServiceEvenOnAnotherSpace) {
  useScene();
  auto r = reply("capture_window", {{"bundleId", "com.example.editor"}, {"windowId", 13}});
  ASSERT_EQ(r["ok"], true) << r;
  const auto& result = r["result"].as_object();
  EXPECT_EQ(result.at("capture_path"), "sckit");
  EXPECT_EQ(result.at("scale"), 2);
  // Sizes are in pixels: 300 × 200 points at scale 2 give 600 × 400. The "window" object below
  // keeps its bounds in points.
  EXPECT_EQ(result.at("width"), 600);
  EXPECT_EQ(result.at("height"), 400);
  EXPECT_EQ(result.at("window"), json::parse(R"({"bounds":{"h":200,"w":300,"x":0,"y":0},
      "is_main":false,"is_minimized":false,"is_off_space":true,"title":"Away","window_id":13})"));
  const auto image = decodeReplyImage(result);
  // Stops here when the picture could not be decoded, since decodeReplyImage then returns an empty
  // image and the colour checks below would only repeat the failure.
  ASSERT_EQ(image.width, 600u);
  EXPECT_EQ(pixelAt(image, 300, 200), 0xcc3333u);  // the window's colour
  EXPECT_EQ(pixelAt(image, 0, 0), 0x000000u);      // its border
  EXPECT_EQ(pixelAt(image, 4, 4), 0xffffffu);      // the mark in its top-left corner
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Window 11 carries AXMain, while window 12 is larger. Choosing by size would give 1000 × 800
// pixels, so the expected 800 × 600 shows that the main window wins.
TEST_F(CaptureTest, WithoutWindowIdTheMainWindowIsCaptured) {
  useScene();
  auto r = reply("capture_window", {{"bundleId", "com.example.editor"}});
  ASSERT_EQ(r["ok"], true) << r;
  const auto& result = r["result"].as_object();
  EXPECT_EQ(result.at("window").at("window_id"), 11);
  EXPECT_EQ(result.at("width"), 800);
  EXPECT_EQ(result.at("height"), 600);
  EXPECT_EQ(pixelAt(decodeReplyImage(result), 400, 300), 0x3366ccu);
}

// 100.6 × 2 = 201.2 becomes 201 and 50.2 × 2 = 100.4 becomes 100. The scale has to be applied
// before the fraction goes: rounding the points first would give 101 × 2 = 202, and cutting them
// first 100 × 2 = 200.
TEST_F(CaptureTest, FractionalWindowIsRequestedInWholePixels) {
  useScene({{"windows", json::parse(R"([{"pid": 501, "number": 11,
      "bounds": [10, 10, 100.6, 50.2], "color": "#123456"}])")}});
  auto r = reply("capture_window", {{"bundleId", "com.example.editor"}});
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(r["result"].at("width"), 201);
  EXPECT_EQ(r["result"].at("height"), 100);
}

// A bundleId of the wrong type gets the same answer as a missing one. Window 21 does exist in the
// scene, but it belongs to the viewer, so the last case shows that the lookup stays within the
// named application.
TEST_F(CaptureTest, ArgumentAndLookupErrors) {
  useScene();
  const struct {
    json::object args;
    json::object reply;
  } cases[] = {
      {{}, failure("bad_args", "bundleId required")},
      {{{"bundleId", 5}}, failure("bad_args", "bundleId required")},
      {{{"bundleId", "com.example.none"}},
       failure("app_not_running", "com.example.none is not running")},
      {{{"bundleId", "com.example.editor"}, {"windowId", 21}},
       failure("window_not_found", "window_id 21 not found for com.example.editor")},
  };
  for (const auto& c : cases) EXPECT_EQ(reply("capture_window", c.args), c.reply) << c.args;
}

// Four reasons for the service to give no picture: an error, a refusal, a missing permission and a
// window it cannot capture. The caller gets a successful reply in each case, and only
// "capture_path" tells that the tool took the picture. Window 11 is used because it is on the
// screen, as the tool requires.
TEST_F(CaptureTest, ServiceFailuresFallBackToTheScreenshotTool) {
  const json::value failures[] = {
      json::parse(R"({"capture": {"outcome": "error", "error": "The stream failed"}})"),
      json::parse(R"({"capture": {"outcome": "refuse", "error": "The user declined"}})"),
      json::parse(R"({"permissions": {"screenRecording": false}})"),
      json::parse(R"({"windows": [{"pid": 501, "number": 11, "bounds": [100, 100, 400, 300],
          "color": "#3366cc", "capturable": false}]})"),
  };
  for (const auto& changes : failures) {
    useScene(changes.as_object());
    auto r = reply("capture_window", {{"bundleId", "com.example.editor"}, {"windowId", 11}});
    ASSERT_EQ(r["ok"], true) << changes << r;
    const auto& result = r["result"].as_object();
    EXPECT_EQ(result.at("capture_path"), "screencapture") << changes;
    // The fallback must match the service's picture in size, so that pixel positions mean the same
    // thing to the caller whichever way the capture went.
    EXPECT_EQ(result.at("width"), 800);
    EXPECT_EQ(result.at("height"), 600);
    const auto image = decodeReplyImage(result);
    EXPECT_EQ(pixelAt(image, 400, 300), 0x3366ccu);
    // The white mark near the corner shows that the picture begins at the window's own corner,
    // without a margin or offset that would shift click positions.
    EXPECT_EQ(pixelAt(image, 4, 4), 0xffffffu);
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << changes;
  }
}

// The service is set to fail first, since the tool runs only after that. Whatever the tool does
// wrong, the reply is the same error and the temporary folder must end up empty.
TEST_F(CaptureTest, FailingScreenshotToolLeavesNoFile) {
  for (const char* tool : {"fail", "garbage", "nofile"}) {
    useScene({{"capture", json::parse(R"({"outcome": "error", "error": "no"})")},
              {"screencaptureTool", tool}});
    EXPECT_EQ(reply("capture_window", {{"bundleId", "com.example.editor"}}),
              failure("capture_failed", kFallbackFailed))
        << tool;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << tool;
  }
  // The tool captures only on-screen windows.
  useScene({{"capture", json::parse(R"({"outcome": "error", "error": "no"})")}});
  // The service can deliver window 13, as the first test shows, but the fallback cannot. A window
  // on another Space is therefore lost once the service fails.
  EXPECT_EQ(reply("capture_window", {{"bundleId", "com.example.editor"}, {"windowId", 13}}),
            failure("capture_failed", kFallbackFailed));
}

// A tool that cannot be started is told apart from one that ran and failed: the code is "error"
// instead of "capture_failed", and the message names the path that could not be run.
TEST_F(CaptureTest, ScreenshotToolThatCannotStartIsAServiceError) {
  useScene({{"capture", json::parse(R"({"outcome": "error", "error": "no"})")}});
  auto env = desktop.environment();
  // The helper is started directly here because desktop.reply takes no extra environment
  // variables. The path points into the desktop's own folder at a file that is never created.
  env.push_back("VELTO_SIM_SCREENCAPTURE=" + (desktop.dir() / "missing-tool").string());
  auto r = testing_support::runProcess(
      {HELPER_PATH, "capture_window", R"({"bundleId":"com.example.editor"})"},
      {.input = {}, .env = env});
  auto out = json::parse(r.out).as_object();
  EXPECT_EQ(out["code"], "error") << r.out;
  EXPECT_NE(out["error"].as_string().find("missing-tool"), std::string::npos) << r.out;
  // The temporary folder must be empty on this path too, although the tool never ran.
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The tool gets exactly "-x" "-o" "-l" <number> <path>, the file named by window number and
// process id inside a folder that only this user can enter.
TEST_F(CaptureTest, ScreenshotToolArgumentsAndPrivateFolder) {
  useScene({{"capture", json::parse(R"({"outcome": "error", "error": "no"})")}});
  const auto record = desktop.dir() / "tool-args.txt";
  // The wrapper stands between the helper and the simulated tool. It writes its arguments one per
  // line, adds the mode of the folder that holds the fifth argument, and then becomes the real
  // tool with the same arguments, so the capture still succeeds. The mode has to be read while the
  // tool runs, because the folder is gone once the helper ends.
  const auto wrapper = desktop.dir() / "tool.sh";
  {
    // The inner block closes the stream before the helper starts. Without it the script could
    // still sit in the buffer, or be refused for execution because it is open for writing.
    std::ofstream script(wrapper);
    script << "#!/bin/sh\n"
           << "printf '%s\\n' \"$@\" > '" << record.string() << "'\n"
           << "stat -c %a \"$(dirname \"$5\")\" >> '" << record.string() << "'\n"
           << "exec '" << SCREENCAPTURE_PATH << "' \"$@\"\n";
  }
  // A newly written file has no execute permission, so the helper could not start the script
  // without this.
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  auto env = desktop.environment();
  env.push_back("VELTO_SIM_SCREENCAPTURE=" + wrapper.string());
  auto r = testing_support::runProcess(
      {HELPER_PATH, "capture_window", R"({"bundleId":"com.example.editor","windowId":12})"},
      {.input = {}, .env = env});
  auto out = json::parse(r.out).as_object();
  ASSERT_EQ(out["ok"], true) << r.out;
  EXPECT_EQ(out["result"].at("capture_path"), "screencapture");

  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Five arguments and the folder mode make six lines. The assertion has to come before the
  // indexed reads below.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"-x", "-o", "-l", "12"}));
  const std::filesystem::path file = lines[4];
  // The picture lies one folder below the temporary folder, not directly in it: the folder between
  // them is the private one whose mode is checked below.
  EXPECT_EQ(file.parent_path().parent_path(), desktop.tmp());
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(velto-cu-12-[0-9]+\.png)")))
      << file;
  EXPECT_EQ(lines[5], "700");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// An unusable filter is ignored as a whole. The list with a string and a number does not keep its
// one good entry: the editor's windows still have to appear.
TEST_F(CaptureTest, DisplayWithoutFilterShowsEveryOnScreenWindow) {
  // A string, or a list holding anything but strings, asks for no filter.
  const json::object argsCases[] = {
      {},
      {{"include_bundle_ids", "com.example.viewer"}},
      {{"include_bundle_ids", json::array{"com.example.viewer", 3}}},
  };
  useScene();
  for (const auto& args : argsCases) {
    auto r = reply("capture_display", args);
    ASSERT_EQ(r["ok"], true) << r;
    const auto& result = r["result"].as_object();
    EXPECT_EQ(result.at("filtering"), "native");
    EXPECT_EQ(result.at("included"), json::array{});
    EXPECT_EQ(result.at("display"), json::parse(R"({"x":0,"y":0,"w":1440,"h":900})"));
    // The display is given in points and the picture in pixels: 1440 × 900 at scale 2 is 2880 ×
    // 1800.
    EXPECT_EQ(result.at("width"), 2880);
    EXPECT_EQ(result.at("height"), 1800);
    const auto image = decodeReplyImage(result);
    // Sample points are pixels, so halve them to find the window. (600, 400) is the point (300,
    // 200) inside window 11, and (1700, 400) is (850, 200) inside window 12. (2600, 100) is (1300,
    // 50), where there is no window.
    EXPECT_EQ(pixelAt(image, 600, 400), 0x3366ccu) << args;    // editor main (11)
    EXPECT_EQ(pixelAt(image, 1700, 400), 0x33cc66u) << args;   // editor big (12)
    EXPECT_EQ(pixelAt(image, 500, 1300), 0xaa00aau) << args;   // viewer 601
    EXPECT_EQ(pixelAt(image, 1500, 1300), 0x00aaaau) << args;  // viewer 602
    EXPECT_EQ(pixelAt(image, 2600, 100), kDesktop) << args;
  }
}

// The editor's windows are replaced by the background instead of being cut out, so the picture
// keeps the display's layout and pixel positions stay valid.
TEST_F(CaptureTest, DisplayIncludeFilterKeepsOnlyTheNamedApplications) {
  useScene();
  auto r = reply("capture_display", {{"include_bundle_ids", json::array{"com.example.viewer"}}});
  ASSERT_EQ(r["ok"], true) << r;
  const auto& result = r["result"].as_object();
  // Once per running instance.
  EXPECT_EQ(result.at("included"), (json::array{"com.example.viewer", "com.example.viewer"}));
  EXPECT_EQ(result.at("filtering"), "native");
  const auto image = decodeReplyImage(result);
  EXPECT_EQ(pixelAt(image, 600, 400), kDesktop);
  EXPECT_EQ(pixelAt(image, 1700, 400), kDesktop);
  EXPECT_EQ(pixelAt(image, 500, 1300), 0xaa00aau);
  EXPECT_EQ(pixelAt(image, 1500, 1300), 0x00aaaau);

  // No running application by that name: everything listed is left out.
  r = reply("capture_display", {{"include_bundle_ids", json::array{"com.example.none"}}});
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(r["result"].at("included"), json::array{});
  const auto empty = decodeReplyImage(r["result"].as_object());
  for (auto [x, y] : {std::pair{600, 400}, {1700, 400}, {500, 1300}, {1500, 1300}}) {
    EXPECT_EQ(pixelAt(empty, x, y), kDesktop) << x << "," << y;
  }
}

TEST_F(CaptureTest, DisplayIsTheMainOneElseTheFirst) {
  useScene({{"screens", json::parse(R"([{"frame": [0, 0, 1440, 900], "scale": 2},
      {"frame": [1440, 100, 800, 600], "scale": 1, "main": true}])")}});
  auto r = reply("capture_display", {});
  ASSERT_EQ(r["ok"], true) << r;
  // Screen frames count upwards from the primary display's bottom; the global frame downwards.
  EXPECT_EQ(r["result"].at("display"), json::parse(R"({"x":1440,"y":200,"w":800,"h":600})"));
  // The chosen screen's own scale of 1 applies, not the 2 of the first screen, so pixels equal
  // points here.
  EXPECT_EQ(r["result"].at("width"), 800);
  EXPECT_EQ(r["result"].at("height"), 600);

  // Neither screen is marked as main, so the first is taken. Its fractions are dropped, not
  // rounded: 1000.7 × 600.9 becomes 1000 × 600, where rounding would give 1001 × 601.
  useScene({{"screens", json::parse(R"([{"frame": [0, 0, 1000.7, 600.9], "scale": 1},
      {"frame": [1000, 0, 800, 600], "scale": 2}])")}});
  r = reply("capture_display", {});
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(r["result"].at("display"), json::parse(R"({"x":0,"y":0,"w":1000,"h":600})"));
  EXPECT_EQ(r["result"].at("width"), 1000);
}

// Display capture does not fall back to the screenshot tool. A refusal or error of the service
// reaches the caller as the code "error" with the service's own text, whereas capture_window hides
// the same failures behind the tool.
TEST_F(CaptureTest, DisplayFailures) {
  const struct {
    const char* changes;
    json::object reply;
  } cases[] = {
      {R"({"screens": []})", failure("display_not_found", "no display")},
      {R"({"capture": {"outcome": "refuse", "error": "The user declined TCCs"}})",
       failure("error", "The user declined TCCs")},
      {R"({"capture": {"outcome": "error", "error": "The stream failed"}})",
       failure("error", "The stream failed")},
  };
  for (const auto& c : cases) {
    useScene(json::parse(c.changes).as_object());
    EXPECT_EQ(reply("capture_display", {}), c.reply) << c.changes;
  }
}

}  // namespace
