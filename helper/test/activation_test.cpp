// Permissions, the frontmost application, the pointer and the clipboard, through the built
// helper on the simulated desktop.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "helper/test/scene_requests.h"

namespace {

using boost::json::object;
using boost::json::parse;
using helper_test::runRequests;
using helper_test::SceneRun;

// Attached to the assertions below, so a mismatch prints the whole reply and not just the member
// that differed.
std::string text(const object& o) {
  return boost::json::serialize(o);
}

// The expected text is parsed first, so the comparison is between JSON values: spacing and member
// order do not matter, but an additional or missing member fails.
void expectResult(const object& reply, const std::string& result) {
  EXPECT_EQ(reply.at("ok"), true) << text(reply);
  EXPECT_EQ(reply.at("result"), parse(result)) << text(reply);
}

// Both the code and the exact wording of the message are checked, so rewording an error in the
// helper means changing the expectation here as well.
void expectFailure(const object& reply, const std::string& code, const std::string& message) {
  EXPECT_EQ(reply.at("ok"), false) << text(reply);
  EXPECT_EQ(reply.at("code"), code.c_str()) << text(reply);
  EXPECT_EQ(reply.at("error"), message.c_str()) << text(reply);
}

// The cases separate asking from reporting. Only a JSON true prompts; the string "yes" does not.
// With a true prompt, accessibility is asked for even when already granted, whereas screen
// recording is asked for only when it is not.
TEST(Permissions, ReportsWithoutAskingUnlessPrompted) {
  struct Case {
    std::string scene;
    std::string args;
    std::string result;
    std::vector<std::string> prompts;
  };
  const std::vector<Case> cases = {
      {"", "{}", R"({"accessibility":true,"screen_recording":true})", {}},
      {R"({"permissions":{"accessibility":false,"screenRecording":false}})",
       "{}",
       R"({"accessibility":false,"screen_recording":false})",
       {}},
      {R"({"permissions":{"accessibility":false,"screenRecording":false}})",
       R"({"prompt":"yes"})",
       R"({"accessibility":false,"screen_recording":false})",
       {}},
      {R"({"permissions":{"accessibility":false,"screenRecording":false,"screenRecordingOnRequest":true}})",
       R"({"prompt":true})",
       R"({"accessibility":false,"screen_recording":true})",
       {"accessibility", "screenRecording"}},
      {R"({"permissions":{"screenRecording":false}})",
       R"({"prompt":true})",
       R"({"accessibility":true,"screen_recording":false})",
       {"accessibility", "screenRecording"}},
      {"",
       R"({"prompt":true})",
       R"({"accessibility":true,"screen_recording":true})",
       {"accessibility"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene + " " + c.args);
    // A separate run for each case, so a permission granted on request in one case cannot carry
    // over to the next.
    const auto run = runRequests(c.scene, {{"permissions", c.args}});
    ASSERT_EQ(run.replies.size(), 1u);
    // The reply shows the state after the prompts: with "screenRecordingOnRequest" the permission
    // starts as false and is reported as true.
    expectResult(run.replies[0], c.result);
    std::vector<std::string> prompts;
    for (const auto& record : run.records("prompt")) {
      prompts.emplace_back(record.at("service").as_string());
    }
    // The order counts as well: accessibility is asked for before screen recording.
    EXPECT_EQ(prompts, c.prompts);
  }
}

// An application without identifier or name still reports its pid, with empty strings (502). One
// that is no longer running reads like no frontmost application at all, with pid 0 (503).
TEST(Frontmost, NamesTheFrontmostApplication) {
  const std::string apps =
      R"("apps":[{"pid":501,"bundleId":"com.example.editor","name":"Editor"},
                 {"pid":502},
                 {"pid":503,"bundleId":"com.example.gone","running":false}])";
  struct Case {
    std::string scene;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"", R"({"bundleId":"","displayName":"","pid":0})"},
      {"{" + apps + "}", R"({"bundleId":"","displayName":"","pid":0})"},
      {"{" + apps + R"(,"frontmost":501})",
       R"({"bundleId":"com.example.editor","displayName":"Editor","pid":501})"},
      {"{" + apps + R"(,"frontmost":502})", R"({"bundleId":"","displayName":"","pid":502})"},
      {"{" + apps + R"(,"frontmost":503})", R"({"bundleId":"","displayName":"","pid":0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    // The unknown argument shows that the command accepts members it has no use for.
    const auto run = runRequests(c.scene, {{"frontmost", R"({"ignored":1})"}});
    ASSERT_EQ(run.replies.size(), 1u);
    expectResult(run.replies[0], c.result);
  }
}

TEST(CursorPosition, FollowsThePointer) {
  // All three requests go through one run, so the last reading has to reflect the move made
  // between them. The start at y = -40 shows that negative coordinates, above the main display's
  // origin, are passed on unchanged.
  const auto run = runRequests(
      R"({"pointer":[12.5,-40]})",
      {{"cursor_position"}, {"display_move", R"({"x":700,"y":300.25})"}, {"cursor_position"}});
  ASSERT_EQ(run.replies.size(), 3u);
  expectResult(run.replies[0], R"({"x":12.5,"y":-40})");
  expectResult(run.replies[2], R"({"x":700,"y":300.25})");
}

TEST(CursorPosition, UnknownPointerIsTheOrigin) {
  // The scene puts the pointer at 5,5, so a reply of 0,0 can only be the fallback and not the real
  // position. The command still succeeds when events cannot be created.
  const auto run =
      runRequests(R"({"pointer":[5,5],"eventCreationFails":true})", {{"cursor_position"}});
  ASSERT_EQ(run.replies.size(), 1u);
  expectResult(run.replies[0], R"({"x":0,"y":0})");
}

TEST(ReadClipboard, TextPresenceAndChangeCount) {
  struct Case {
    std::string pasteboard;
    std::string result;
  };
  // "hasText" tells an empty string from no text at all, since "text" is "" in both cases. Content
  // of another type raises no "hasText".
  const std::vector<Case> cases = {
      {"{}", R"({"text":"","changeCount":0,"hasText":false})"},
      {R"({"other":true,"changeCount":4})", R"({"text":"","changeCount":4,"hasText":false})"},
      {R"({"text":"","changeCount":2})", R"({"text":"","changeCount":2,"hasText":true})"},
      {R"({"text":"a/b \u00e9","other":true,"changeCount":9})",
       R"({"text":"a/b \u00e9","changeCount":9,"hasText":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasteboard);
    const auto run = runRequests(R"({"pasteboard":)" + c.pasteboard + "}", {{"read_clipboard"}});
    ASSERT_EQ(run.replies.size(), 1u);
    expectResult(run.replies[0], c.result);
  }
}

TEST(WriteClipboard, ReplacesEveryTypeAndReadsBack) {
  // An empty string is a valid text to write, while null and a missing member are refused.
  const auto run = runRequests(R"({"pasteboard":{"other":true,"changeCount":3}})",
                               {{"write_clipboard", R"({"text":"hello \ud83d\udc4d"})"},
                                {"read_clipboard"},
                                {"write_clipboard", R"({"text":""})"},
                                {"read_clipboard"},
                                {"write_clipboard", R"({"text":null})"},
                                {"write_clipboard"}});
  ASSERT_EQ(run.replies.size(), 6u);
  // One write raises the count by one, from 3 to 4, although it consists of a clear and a set.
  expectResult(run.replies[0], R"({"ok":true,"changeCount":4})");
  expectResult(run.replies[1], R"({"text":"hello \ud83d\udc4d","changeCount":4,"hasText":true})");
  expectResult(run.replies[2], R"({"ok":true,"changeCount":5})");
  expectResult(run.replies[3], R"({"text":"","changeCount":5,"hasText":true})");
  expectFailure(run.replies[4], "bad_args", "text required");
  expectFailure(run.replies[5], "bad_args", "text required");
  const auto writes = run.records("pasteboard");
  // Two accepted writes give two records each. The two refused requests add none, so arguments are
  // checked before the clipboard is cleared.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].at("op"), "clear");
  EXPECT_EQ(writes[1].at("op"), "set");
  // The surrogate pair in the request arrives as the single character U+1F44D.
  EXPECT_EQ(writes[1].at("text"), "hello \U0001F44D");
}

TEST(WriteClipboard, RefusedWrite) {
  // The scene gives no change count, so it starts at 0; the 1 read afterwards comes from the clear
  // alone, as the refused set adds nothing.
  const auto run = runRequests(R"({"pasteboard":{"text":"old","rejectsWrites":true}})",
                               {{"write_clipboard", R"({"text":"new"})"}, {"read_clipboard"}});
  ASSERT_EQ(run.replies.size(), 2u);
  expectFailure(run.replies[0], "clipboard_write_failed", "NSPasteboard rejected the write");
  // The clear that came first has already removed the old text.
  expectResult(run.replies[1], R"({"text":"","changeCount":1,"hasText":false})");
}

}  // namespace
