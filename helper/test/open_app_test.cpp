// "open_app" through the built helper: running, launched, failing and silent applications.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "helper/test/scene_requests.h"

namespace {

using boost::json::object;
using boost::json::parse;
using helper_test::Request;
using helper_test::runRequests;
using helper_test::SceneRun;
using helper_test::SimDesktop;
using Clock = std::chrono::steady_clock;

// Running: Editor (one window), Empty (no window), Ghost (no bundle anywhere). Installed:
// Notes (launches in 300 ms, window 200 ms later), Broken (launch fails), Silent (never
// reports its launch, window after 100 ms).
constexpr char kScene[] = R"({
  "apps": [
    {"pid": 501, "bundleId": "com.example.editor", "name": "Editor",
     "path": "/Applications/Editor.app"},
    {"pid": 502, "bundleId": "com.example.empty", "name": "Empty",
     "path": "/Applications/Empty.app"},
    {"pid": 503, "bundleId": "com.example.ghost", "name": "Ghost"},
    {"pid": 504, "bundleId": "com.example.notes", "name": "Notes", "running": false,
     "path": "/Applications/Notes.app", "launch": {"delayMs": 300}},
    {"pid": 505, "bundleId": "com.example.broken", "name": "Broken", "running": false,
     "path": "/Applications/Broken.app",
     "launch": {"error": "The application \u201cBroken\u201d could not be launched."}},
    {"pid": 506, "bundleId": "com.example.silent", "name": "Silent", "running": false,
     "path": "/Applications/Silent.app", "launch": {"noAnswer": true}}
  ],
  "windows": [
    {"pid": 501, "number": 11, "bounds": [100.7, 50, 800, 600], "title": "Untitled"},
    {"pid": 504, "number": 41, "bounds": [0, 25, 500, 400], "title": "Notes",
     "listedAfterMs": 200},
    {"pid": 506, "number": 61, "bounds": [10, 20, 300, 200], "listedAfterMs": 100}
  ]
})";

// The expected windows are JSON text, so that tests can wrap them in brackets to form the windows
// array. The scene puts this window at x 100.7 and the reply must hold the whole number 100.
const std::string kEditorWindow =
    R"({"window_id":11,"title":"Untitled","is_main":false,"is_minimized":false,)"
    R"("is_off_space":false,"bounds":{"x":100,"y":50,"w":800,"h":600}})";
const std::string kNotesWindow =
    R"({"window_id":41,"title":"Notes","is_main":false,"is_minimized":false,)"
    R"("is_off_space":false,"bounds":{"x":0,"y":25,"w":500,"h":400}})";
// The scene gives this window no title, which the reply reports as an empty string and not as a
// missing key.
const std::string kSilentWindow =
    R"({"window_id":61,"title":"","is_main":false,"is_minimized":false,)"
    R"("is_off_space":false,"bounds":{"x":10,"y":20,"w":300,"h":200}})";

// The replies and records of one run with the wall time it took, which the tests use to tell
// whether a wait took place.
struct Timed {
  SceneRun run;
  double seconds = 0;
};

// Each call sets up a fresh desktop and sends one request, so launches from one test or case
// cannot show up in another. The optional env entries are "NAME=value" strings handed on with the
// run.
Timed openApp(const std::string& args, const std::vector<std::string>& env = {}) {
  SimDesktop desktop;
  desktop.setScene(parse(kScene).as_object());
  // The installed bundles (the running ones too, so that resolution finds each by name).
  const std::pair<const char*, const char*> bundles[] = {
      {"Editor", "com.example.editor"}, {"Empty", "com.example.empty"},
      {"Notes", "com.example.notes"},   {"Broken", "com.example.broken"},
      {"Silent", "com.example.silent"},
  };
  for (const auto& [name, bundleId] : bundles) {
    // The path built here equals the one in the scene, for example /Applications/Notes.app, and
    // the launch records are compared with it.
    desktop.addBundle(std::string("/Applications/") + name + ".app",
                      object{{"CFBundleIdentifier", bundleId}, {"CFBundleName", name}});
  }
  // The clock starts after the desktop is prepared, so the measured time covers just the
  // runRequests call. That includes the run's own overhead, which is why upper limits in the tests
  // are generous and lower ones are tight.
  const auto start = Clock::now();
  Timed timed{runRequests(desktop, {{"open_app", args}}, env), 0};
  timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(timed.run.exitCode, 0);
  EXPECT_EQ(timed.run.replies.size(), 1u);
  return timed;
}

// Reports a missing or failed reply together with its text and returns an empty object. The
// caller's comparison then fails as well, instead of the lookup of "result" throwing. The empty
// check has to come first, because the next operand reads the first reply.
object result(const SceneRun& run) {
  if (run.replies.empty() || run.replies[0].at("ok") != true) {
    ADD_FAILURE() << "no result: "
                  << (run.replies.empty() ? "" : boost::json::serialize(run.replies[0]));
    return {};
  }
  return run.replies[0].at("result").as_object();
}

// The windows argument is the text of a JSON array, "[]" for none, and is parsed here so that the
// comparison is between values.
object opened(const std::string& bundleId, const std::string& name, bool wasRunning,
              const std::string& windows) {
  return {{"bundleId", bundleId},
          {"displayName", name},
          {"was_running", wasRunning},
          {"windows", parse(windows)}};
}

// The "launch" records of the run as [path, activates] pairs.
boost::json::array launches(const SceneRun& run) {
  boost::json::array out;
  for (const auto& record : run.records("launch")) {
    out.push_back(boost::json::array{record.at("path"), record.at("activates")});
  }
  return out;
}

// The lower-case query finds "Editor". Both record kinds are checked, since bringing the
// application forward would not show as a launch.
TEST(OpenApp, RunningApplicationIsNeitherLaunchedNorActivated) {
  const auto timed = openApp(R"({"app":"editor"})");
  EXPECT_EQ(result(timed.run),
            opened("com.example.editor", "Editor", true, "[" + kEditorWindow + "]"));
  EXPECT_TRUE(launches(timed.run).empty());
  EXPECT_TRUE(timed.run.records("activate").empty());
}

// Opening again goes through the launch route with activates set, yet was_running still reports
// the state before the request.
TEST(OpenApp, ActivatesOpensARunningApplicationAgain) {
  const auto timed = openApp(R"({"bundleId":"com.example.editor","activates":true})");
  EXPECT_EQ(result(timed.run),
            opened("com.example.editor", "Editor", true, "[" + kEditorWindow + "]"));
  EXPECT_EQ(launches(timed.run), parse(R"([["/Applications/Editor.app",true]])"));
}

TEST(OpenApp, LaunchesInTheBackgroundAndWaitsForTheFirstWindow) {
  // The string "yes" is not the boolean true, so the launch record must show activates as false.
  const auto timed = openApp(R"({"app":"Notes","activates":"yes"})");
  EXPECT_EQ(result(timed.run),
            opened("com.example.notes", "Notes", false, "[" + kNotesWindow + "]"));
  EXPECT_EQ(launches(timed.run), parse(R"([["/Applications/Notes.app",false]])"));
  // The launch takes 300 ms and the window is listed 200 ms later, so a reply with the window in
  // it cannot come before 0.5 s.
  EXPECT_GE(timed.seconds, 0.5);
  EXPECT_LT(timed.seconds, 5);
}

TEST(OpenApp, LaunchFailureCarriesThePlatformsDescription) {
  const auto timed = openApp(R"({"app":"com.example.broken"})");
  const auto& reply = timed.run.replies.at(0);
  EXPECT_EQ(reply.at("code"), "launch_failed");
  EXPECT_EQ(reply.at("error"), "The application \u201cBroken\u201d could not be launched.");
}

// Running out of the wait is no error: the reply is a normal result with the window. The window is
// listed after 100 ms, so the 0.7 s lower limit comes from the wait set through the environment.
TEST(OpenApp, LaunchThatNeverReportsEndsAfterTheWait) {
  const auto timed = openApp(R"({"app":"silent"})", {"VELTO_CU_LAUNCH_WAIT_MS=700"});
  EXPECT_EQ(result(timed.run),
            opened("com.example.silent", "Silent", false, "[" + kSilentWindow + "]"));
  EXPECT_GE(timed.seconds, 0.7);
  EXPECT_LT(timed.seconds, 5);
}

// The same request without the environment entry, so the built-in wait applies. This test
// therefore takes at least ten seconds.
TEST(OpenApp, LaunchWaitIsTenSecondsByDefault) {
  const auto timed = openApp(R"({"app":"silent"})");
  EXPECT_EQ(result(timed.run),
            opened("com.example.silent", "Silent", false, "[" + kSilentWindow + "]"));
  EXPECT_GE(timed.seconds, 10);
  EXPECT_LT(timed.seconds, 15);
}

TEST(OpenApp, ApplicationWithoutWindowsEndsThePollEmpty) {
  const auto timed = openApp(R"({"app":"com.example.empty"})");
  EXPECT_EQ(result(timed.run), opened("com.example.empty", "Empty", true, "[]"));
  // Thirty polls have 29 gaps between them, and 29 × 0.2 s is 5.8 s. The application is already
  // running, so no launch time is added.
  EXPECT_GE(timed.seconds, 5.8);  // 30 polls, 200 ms apart
}

// A number for app and null for bundleId count as absent. Ghost is running, but activating it
// means opening its bundle, and it has none, so that request fails too. No case may leave a launch
// record behind.
TEST(OpenApp, Failures) {
  struct Case {
    std::string args;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"{}", "bad_args", "app required"},
      {R"({"app":5,"bundleId":null})", "bad_args", "app required"},
      {R"({"app":"Nowhere To Be Found"})", "app_not_found",
       "No application matched 'Nowhere To Be Found'"},
      {R"({"app":"com.example.ghost","activates":true})", "app_not_found",
       "no bundle URL for com.example.ghost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto timed = openApp(c.args);
    const auto& reply = timed.run.replies.at(0);
    EXPECT_EQ(reply.at("code"), c.code.c_str());
    EXPECT_EQ(reply.at("error"), c.message.c_str());
    EXPECT_TRUE(launches(timed.run).empty());
  }
}

// The bundle id is matched without regard to case, and the reply carries the application's own
// spelling of it.
TEST(OpenApp, BundleIdIsTheQueryWhenAppIsNoString) {
  const auto timed = openApp(R"({"app":7,"bundleId":"COM.EXAMPLE.EDITOR"})");
  EXPECT_EQ(result(timed.run),
            opened("com.example.editor", "Editor", true, "[" + kEditorWindow + "]"));
}

}  // namespace
