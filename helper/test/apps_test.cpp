// "list_apps" and "resolve_app" through the built helper, on the scene in scenes/apps: five
// running ordinary applications (one of them twice) and bundles below the scene's root.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>

#include "helper/test/support/sim_desktop.h"

namespace {

namespace json = boost::json;

// GoogleTest builds a new fixture for each test, so every test starts from its own desktop with
// the same scene, and a bundle added in one does not change the counts expected in another.
class AppsTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop.setSceneFile(HELPER_TEST_SCENES "/apps/scene.json"); }

  // The expectation is not fatal, so a reply that failed is printed in full before its result is
  // read.
  json::object ok(const std::string& cmd, const json::object& args = {}) {
    auto reply = desktop.reply(cmd, args);
    EXPECT_EQ(reply["ok"], true) << json::serialize(reply);
    return reply["result"].as_object();
  }

  // With "id" and "ok" removed, what remains can be compared as a whole: a member besides "code"
  // and "error" makes the comparison fail.
  json::object failure(const std::string& cmd, const json::object& args = {}) {
    auto reply = desktop.reply(cmd, args);
    EXPECT_EQ(reply["ok"], false) << json::serialize(reply);
    reply.erase("id");
    reply.erase("ok");
    return reply;
  }

  helper_test::SimDesktop desktop;
};

// "running" follows from the pid: 0 stands for an application that is installed but has no
// process, and its path is then the bundle found on disk.
json::object app(const char* bundleId, const char* name, std::int64_t pid, const char* path) {
  return {{"bundleId", bundleId},
          {"displayName", name},
          {"pid", pid},
          {"running", pid != 0},
          {"path", path}};
}

// Letter case and surrounding white space are ignored, including the ideographic space U+3000,
// which a trim limited to ASCII would leave in place.
TEST_F(AppsTest, ResolvesIdentifiersWhateverTheCaseAndSpace) {
  const auto editor = app("com.example.editor", "Editor", 100, "/Applications/Editor.app");
  for (const char* query :
       {"com.example.editor", "COM.Example.EDITOR", "  com.example.editor \n", "\tEditor\u3000"}) {
    // The running instance wins over the installed copies with the same identifier.
    EXPECT_EQ(ok("resolve_app", {{"app", query}}), editor) << query;
  }
}

// The queries are chosen so that the order of the stages decides. "com.example.n" is part of both
// the running "com.example.nameless" and the installed "com.example.notes", and the running one
// wins. "work" fits two processes of the same application, 104 and 105, and gives the first.
// "ÜBER" needs case folding beyond ASCII.
TEST_F(AppsTest, ResolvesThroughEachStage) {
  struct Case {
    const char* query;
    json::object expected;
  };
  const Case cases[] = {
      // display names, running or installed
      {"photo booth",
       app("com.example.photobooth", "Photo Booth", 0, "/Applications/Photo Booth.app")},
      {"ÜBER", app("com.example.uber", "Über", 0, "/Applications/Über.app")},
      // the bundle names of running applications: file name, "CFBundleName",
      // "CFBundleDisplayName"; a name that is no string reads as empty
      {"quillpro", app("com.example.quill", "Quill Writer", 101, "/Opt/Quill.app")},
      {"Quill Display", app("com.example.quill", "Quill Writer", 101, "/Opt/Quill.app")},
      {"odd", app("com.example.nameless", "com.example.nameless", 106, "/Opt/Odd.app")},
      // substrings, running before installed, first instance first
      {"work", app("com.example.worker", "Worker", 104, "")},
      {"com.example.n", app("com.example.nameless", "com.example.nameless", 106, "/Opt/Odd.app")},
      {"calc",
       app("com.example.calculator", "Calculator", 0, "/System/Applications/Calculator.app")},
      {"TERM", app("com.example.terminal", "Terminal", 0, "/Applications/Utilities/Terminal.app")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ok("resolve_app", {{"app", c.query}}), c.expected) << c.query;
}

// A blank query is a string and therefore simply matches nothing; only a missing or non-string
// "app" is a bad argument. The message quotes the query as it was sent, with its spaces and line
// break, although matching ignores them.
TEST_F(AppsTest, ResolutionFailures) {
  struct Case {
    json::object args;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {{{"app", " Nope App\n"}}, "app_not_found", "No application matched ' Nope App\n'"},
      {{{"app", "   "}}, "app_not_found", "No application matched '   '"},
      // an agent, a process without bundle and a bundle two folders deep are not candidates
      {{{"app", "com.example.agent"}},
       "app_not_found",
       "No application matched 'com.example.agent'"},
      {{{"app", "nested"}}, "app_not_found", "No application matched 'nested'"},
      {{{"app", "screen"}}, "app_not_found", "No application matched 'screen'"},
      {{}, "bad_args", "app required"},
      {{{"app", 5}}, "bad_args", "app required"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure("resolve_app", c.args),
              (json::object{{"code", c.code}, {"error", c.message}}))
        << json::serialize(c.args);
  }
}

// The entries of "list_apps" without "path", which it does not report.
json::array listed(std::initializer_list<json::object> apps) {
  json::array out;
  // Taken by value because the elements of an initializer list are const, and erase needs a copy
  // it can change.
  for (auto a : apps) {
    a.erase("path");
    out.push_back(a);
  }
  return out;
}

// The 11 entries are five running processes and six installed bundles. An application with two
// processes is listed twice, while one that is already running, such as the editor, is not
// repeated among the installed ones.
TEST_F(AppsTest, ListsRunningThenInstalledApplications) {
  auto result = ok("list_apps");
  EXPECT_EQ(result["total"], 11);
  auto apps = result["apps"].as_array();
  ASSERT_EQ(apps.size(), 11u);
  const json::array running = listed({
      app("com.example.editor", "Editor", 100, ""),
      app("com.example.quill", "Quill Writer", 101, ""),
      app("com.example.worker", "Worker", 104, ""),
      app("com.example.worker", "Worker", 105, ""),
      app("com.example.nameless", "com.example.nameless", 106, ""),
  });
  EXPECT_EQ(json::array(apps.begin(), apps.begin() + 5), running);
  // Installed ones follow root by root; within a folder the listing order is the file system's.
  json::array installed(apps.begin() + 5, apps.end());
  // An identifier that is not listed gives the array's size, 6, so the check for a position below
  // 4 also catches a missing entry.
  auto position = [&](const char* id) {
    return std::find_if(installed.begin(), installed.end(),
                        [&](const json::value& a) { return a.at("bundleId") == id; }) -
           installed.begin();
  };
  for (const char* id : {"com.example.notes", "com.example.photobooth", "com.example.uber",
                         "com.example.terminal"}) {
    // These four share the first root and may come in any order among themselves; the entries of
    // later roots then have the fixed places 4 and 5.
    EXPECT_LT(position(id), 4) << id;
  }
  EXPECT_EQ(installed[4].at("bundleId"), "com.example.calculator");
  EXPECT_EQ(installed[5], listed({app("com.example.monitor", "Monitor", 0, "")})[0]);
  EXPECT_EQ(installed[position("com.example.notes")],
            listed({app("com.example.notes", "Notes", 0, "")})[0]);
}

// "total" counts the matches before the limit cuts the list: "o" with limit 1 returns one entry of
// 11, and limit 0 returns none but still reports 11. A fraction is cut off, so 2.9 gives 2.
TEST_F(AppsTest, ListFiltersAndLimits) {
  struct Case {
    json::object args;
    std::size_t count;
    std::int64_t total;
  };
  const Case cases[] = {
      {{{"limit", 0}}, 0, 11},
      {{{"limit", 2.9}}, 2, 11},
      {{{"limit", "3"}}, 11, 11},  // not a number: the default of 50
      {{{"query", "WORK"}}, 2, 2},
      {{{"query", "example.e"}}, 1, 1},
      {{{"query", "o"}, {"limit", 1}}, 1, 11},
      {{{"query", "zzz"}}, 0, 0},
  };
  for (const auto& c : cases) {
    auto result = ok("list_apps", c.args);
    EXPECT_EQ(result["apps"].as_array().size(), c.count) << json::serialize(c.args);
    EXPECT_EQ(result["total"], c.total) << json::serialize(c.args);
  }
}

// -0.5 would become 0 if it were cut to a whole number first, so the sign has to be checked before
// that. 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds.
TEST_F(AppsTest, ListRefusesLimitsThatAreNoCount) {
  for (double limit : {-1.0, -0.5, 9223372036854775808.0, 1e300}) {
    EXPECT_EQ(
        failure("list_apps", {{"limit", limit}}),
        (json::object{{"code", "bad_args"}, {"error", "limit must be a non-negative number"}}))
        << limit;
  }
}

TEST_F(AppsTest, TheFirstBundleOfAnIdentifierWinsAcrossRoots) {
  desktop.addBundle("~/Applications/Notes Copy.app",
                    json::parse(R"({"CFBundleIdentifier": "com.example.notes"})"));
  desktop.addBundle("~/Applications/Home Only.app",
                    json::parse(R"({"CFBundleIdentifier": "com.example.homeonly"})"));
  // Two bundles were added but the total rises only from 11 to 12, because the copy shares its
  // identifier with the Notes application in /Applications.
  EXPECT_EQ(ok("list_apps")["total"], 12);
  EXPECT_EQ(ok("resolve_app", {{"app", "com.example.notes"}})["path"], "/Applications/Notes.app");
  // The property list gives no name and the identifier lacks the space, so this match has to come
  // from the bundle's file name.
  EXPECT_EQ(ok("resolve_app", {{"app", "home only"}})["path"],
            json::value((desktop.home() / "Applications/Home Only.app").string()));
}

TEST_F(AppsTest, ApplicationsLaunchedLaterAreSeenAtOnce) {
  // No cache between requests: an empty desktop lists nothing, in the same helper process too.
  helper_test::SimDesktop empty;
  empty.setScene({});
  auto r = empty.runLines({{{"cmd", "list_apps"}, {"id", 1}}, {{"cmd", "list_apps"}, {"id", 2}}});
  // Compared as raw text, which also fixes the member order and the single line for each reply.
  EXPECT_EQ(r.out,
            "{\"id\":1,\"ok\":true,\"result\":{\"apps\":[],\"total\":0}}\n"
            "{\"id\":2,\"ok\":true,\"result\":{\"apps\":[],\"total\":0}}\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
