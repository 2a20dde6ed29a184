// "menu" through the built helper on a simulated menu bar.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "helper/test/scene_requests.h"

namespace {

using boost::json::object;
using boost::json::parse;
using helper_test::Request;
using helper_test::runRequests;
using helper_test::SceneRun;
using helper_test::SimDesktop;

// Sends "menu" requests to the helper and checks both its answers and the presses that reach the
// simulated application. Each test lists its cases, check passes them to runMenu, and the replies
// come back in one run, matched to the cases by position. Reply texts are put together by items,
// pressed and failure and are compared as parsed JSON. The last test builds its own small scene,
// because it needs accessibility switched off.
struct Case {
  std::string args;
  std::string reply;         // the whole reply without its "id"
  std::string pressed = "";  // the id of the element pressed, if any
};

// The whole list goes through a single runRequests call on one desktop, so presses from different
// cases end up in the same record list. The checks here are EXPECT and not ASSERT because
// GoogleTest's ASSERT macros need a function that returns void.
SceneRun runMenu(const std::vector<Case>& cases) {
  SimDesktop desktop;
  desktop.setSceneFile(HELPER_TEST_SCENES "/menu_editor.json");
  std::vector<Request> requests;
  for (const auto& c : cases) requests.push_back({"menu", c.args});
  auto run = runRequests(desktop, requests);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.replies.size(), cases.size());
  return run;
}

// Every case's reply, and exactly the presses the cases expect, in order.
void check(const std::vector<Case>& cases) {
  const auto run = runMenu(cases);
  std::vector<std::string> expectedPresses;
  // Bounded by both sizes, since a wrong reply count is reported in runMenu without stopping the
  // test.
  for (std::size_t i = 0; i < cases.size() && i < run.replies.size(); ++i) {
    SCOPED_TRACE(cases[i].args);
    // A copy, because the run is const and the id has to be removed before comparing.
    auto reply = run.replies[i];
    reply.erase("id");
    // Comparing parsed objects makes key order and spacing in the expected text irrelevant.
    EXPECT_EQ(reply, parse(cases[i].reply).as_object());
    // A case that fails may still name a press: the attempt is recorded even when the platform
    // answers it with an error.
    if (!cases[i].pressed.empty()) expectedPresses.push_back(cases[i].pressed);
  }
  std::vector<std::string> presses;
  for (const auto& action : run.records("action")) {
    EXPECT_EQ(action.at("action"), "AXPress");
    EXPECT_EQ(action.at("pid"), 501);
    presses.emplace_back(action.at("element").as_string());
  }
  // Comparing the whole lists also catches a press that no case asked for, such as one on a
  // disabled item.
  EXPECT_EQ(presses, expectedPresses);
}

// The list is pasted in as raw JSON, so the caller writes the brackets: "[]" gives a result with
// an empty items array.
std::string items(const std::string& list) {
  return R"({"ok":true,"result":{"items":)" + list + "}}";
}

// The item is the requested path joined with " > ". It is serialized as a JSON string, so quotes
// or backslashes in it would be escaped.
std::string pressed(const std::string& item) {
  return R"({"ok":true,"result":{"path":"ax","op":"AXPress menu item","unverified":false,"item":)" +
         boost::json::serialize(boost::json::value(item)) + "}}";
}

std::string failure(const std::string& code, const std::string& message) {
  return R"({"ok":false,"code":)" + boost::json::serialize(boost::json::value(code)) +
         R"(,"error":)" + boost::json::serialize(boost::json::value(message)) + "}";
}

// A list value that is not a string, be it null, true, 3 or an array, asks for the top-level
// titles, while a string names one menu. Titles come back as the application has them, so Edit
// keeps its blanks and tabs although "edit" finds it. When list and path are both given, list wins
// and nothing is pressed.
TEST(MenuList, TopLevelAndOneMenu) {
  const std::string bar = items(R"(["Editor","File"," \tEdit\t","Window"])");
  const std::string file =
      items(R"(["New","Open Recent","Save As…","Print...","Export","Share","Revert","2","Bold"])");
  check({
      {R"({"bundleId":"com.example.editor","list":null})", bar},
      {R"({"bundleId":"com.example.editor","list":true})", bar},
      {R"({"bundleId":"com.example.editor","list":3})", bar},
      {R"({"bundleId":"com.example.editor","list":["File"]})", bar},
      {R"({"bundleId":"com.example.editor","list":"file"})", file},
      {R"({"bundleId":"com.example.editor","list":"  FILE\t"})", file},
      {R"({"bundleId":"com.example.editor","list":"edit"})", items(R"(["Undo"])")},
      {R"({"bundleId":"com.example.editor","list":"Window"})", items("[]")},
      {R"({"bundleId":"com.example.editor","list":"Nope"})",
       failure("menu_item_not_found", "no top-level menu titled 'Nope'")},
      {R"({"bundleId":"com.example.editor","list":""})", items("[]")},
      {R"({"bundleId":"com.example.editor","list":null,"path":["File","New"]})", bar},
  });
}

// Letter case, surrounding blanks and a trailing "..." or "…" do not matter: " save as " finds
// "Save As…". The reply repeats the request's own spelling, hence the two blanks after ">" in that
// case. A path may also stop at a top-level menu or at an item with a submenu, which is then
// pressed itself.
TEST(MenuPress, PathsAreMatchedLeniently) {
  check({
      {R"({"bundleId":"com.example.editor","path":["File","Save As..."]})",
       pressed("File > Save As..."), "save-as"},
      {R"({"bundleId":"com.example.editor","path":["file"," save as "]})",
       pressed("file >  save as "), "save-as"},
      {R"({"bundleId":"com.example.editor","path":["file","Open Recent"]})",
       pressed("file > Open Recent"), "recent"},
      {R"({"bundleId":"com.example.editor","path":["File","Open Recent…","A.TXT"]})",
       pressed("File > Open Recent… > A.TXT"), "a-txt"},
      {R"({"bundleId":"com.example.editor","path":["EDIT","Undo"]})", pressed("EDIT > Undo"),
       "undo"},
      {R"({"bundleId":"com.example.editor","path":["Window"]})", pressed("Window"), "menu-window"},
      {R"({"bundleId":"com.example.editor","path":["File","2"]})", pressed("File > 2"), "copies"},
      {R"({"bundleId":"com.example.editor","path":["File","bold"]})", pressed("File > bold"),
       "styled"},
      {R"({"bundleId":"com.example.editor","path":["File","Share"]})", pressed("File > Share"),
       "share"},
  });
}

// The message names the component that failed and the path walked before it, so a miss at the
// first component ends in "under " with nothing after it. Disabled items are refused before a
// press is recorded, whereas the two ax_error cases do record one. A single component that is not
// a string makes the whole path count as absent.
TEST(MenuPress, Failures) {
  const std::string required = failure("bad_args", "path[] or list required");
  check({
      {R"({"bundleId":"com.example.editor","path":["Nope"]})",
       failure("menu_item_not_found", "menu item 'Nope' not found under ")},
      {R"({"bundleId":"com.example.editor","path":["File","Bogus"]})",
       failure("menu_item_not_found", "menu item 'Bogus' not found under File")},
      {R"({"bundleId":"com.example.editor","path":["File","Open Recent","b.txt"]})",
       failure("menu_item_not_found", "menu item 'b.txt' not found under File > Open Recent")},
      {R"({"bundleId":"com.example.editor","path":["File","New","X"]})",
       failure("path_ends_at_submenu", "'New' has no submenu")},
      {R"({"bundleId":"com.example.editor","path":["Window","Minimize"]})",
       failure("path_ends_at_submenu", "'Window' has no submenu")},
      {R"({"bundleId":"com.example.editor","path":["File","Print…"]})",
       failure("menu_item_disabled", "menu item 'Print…' is disabled")},
      {R"({"bundleId":"com.example.editor","path":["File","Export"]})",
       failure("menu_item_disabled", "menu item 'Export' is disabled")},
      {R"({"bundleId":"com.example.editor","path":["File","Revert"]})",
       failure("ax_error", "AXPress on menu item failed (AXError -25204)"), "revert"},
      {R"({"bundleId":"com.example.editor","path":["File",""]})",
       failure("ax_error", "AXPress on menu item failed (AXError -25206)"), "separator"},
      {R"({"bundleId":"com.example.editor","path":[]})", required},
      {R"({"bundleId":"com.example.editor","path":["File",7]})", required},
      {R"({"bundleId":"com.example.editor","path":"File"})", required},
      {R"({"bundleId":"com.example.editor"})", required},
      {R"({"path":["File","New"]})", failure("bad_args", "bundleId required")},
      {R"({"bundleId":"com.example.asleep","list":null})",
       failure("app_not_running", "com.example.asleep is not running")},
      {R"({"bundleId":"com.example.plain","list":null})",
       failure("menu_unavailable", "app exposes no menu bar via accessibility")},
      {R"({"bundleId":"com.example.odd","list":null})",
       failure("menu_unavailable", "app exposes no menu bar via accessibility")},
  });
}

TEST(MenuPress, NoMenuBarWithoutAccessibility) {
  SimDesktop desktop;
  // The application does have a menu bar in this scene, so the missing permission is what makes it
  // unavailable.
  auto scene = parse(R"({"permissions":{"accessibility":false},
                         "apps":[{"pid":501,"bundleId":"com.example.editor",
                                  "ax":{"menuBar":{"role":"AXMenuBar"}}}]})")
                   .as_object();
  desktop.setScene(scene);
  const auto run =
      runRequests(desktop, {{"menu", R"({"bundleId":"com.example.editor","list":1})"}});
  // ASSERT stops the test here, so that the next line cannot index an empty list.
  ASSERT_EQ(run.replies.size(), 1u);
  EXPECT_EQ(run.replies[0].at("code"), "menu_unavailable");
}

}  // namespace
