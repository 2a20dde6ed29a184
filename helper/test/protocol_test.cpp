// The request loop, the envelope and the command table, through the built helper.
#include <gtest/gtest.h>

#include <string>

#include "common/testing/subprocess.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::runProcess;

// Tail that the successful ping replies share. A test puts the opening brace and the id in front,
// so only the id differs between them. The replies are compared as text, so the order id, ok,
// result counts as well as the values.
constexpr char kPingResult[] = R"("ok":true,"result":{"pong":true,"version":"0.1.0"}})";

// The default leaves argv with the helper path alone, and the helper then takes its requests from
// standard input. Whatever is in args follows the path in the order given.
testing_support::ProcessResult runLines(std::string input, std::vector<std::string> args = {}) {
  std::vector<std::string> argv{HELPER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.input = std::move(input);
  return runProcess(argv, options);
}

TEST(OneShot, PingPrintsReplyWithIdZero) {
  // No envelope carries an id here, so the reply must use 0.
  const auto r = runProcess({HELPER_PATH, "ping"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string(R"({"id":0,)") + kPingResult + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(OneShot, FailureStillExitsZero) {
  const auto r = runProcess({HELPER_PATH, "nope", R"({"a":1})"});
  // The failure shows only in the reply's "ok" and "code"; the exit status stays that of a
  // success.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "{\"code\":\"unknown_command\",\"error\":\"unknown command "
            "'nope'\",\"id\":0,\"ok\":false}\n");
}

TEST(OneShot, ArgumentsThatAreNotAnObjectAreIgnored) {
  // An array, a string, broken JSON and empty text must each give the same reply as a ping with no
  // arguments.
  for (const char* args : {"[1]", "\"x\"", "{bad", ""}) {
    const auto r = runProcess({HELPER_PATH, "ping", args});
    EXPECT_EQ(r.out, std::string(R"({"id":0,)") + kPingResult + "\n") << args;
  }
}

TEST(LineMode, StdioFlagReadsLinesWhateverFollows) {
  // Taken as a one-shot command, the "ping" after the flag would answer with id 0. The id 1 shows
  // that the line was read instead.
  const auto r = runLines(R"({"cmd":"ping","id":1})"
                          "\n",
                          {"--stdio", "ping"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string(R"({"id":1,)") + kPingResult + "\n");
}

TEST(LineMode, ClosedInputEndsQuietly) {
  // Both ways into line mode, no argument and the flag, must treat the end of input as a normal
  // end.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--stdio"}}) {
    const auto r = runLines("", args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

// Each input line and the exact reply it must produce ("" for none).
struct LineCase {
  std::string name;
  // Held without the line feed, which the tests add.
  std::string line;
  std::string reply;
};

// The id is null even where the line has a readable one, as in {"id":5}.
const std::string kBadRequest =
    R"({"code":"bad_request","error":"malformed request","id":null,"ok":false})";

std::vector<LineCase> lineCases() {
  return {
      {"blank", "", ""},
      {"spaces and tabs", " \t  \t", ""},
      {"unicode spaces only", "\u00A0\u3000 ", ""},
      {"only cmd", R"({"cmd":"ping"})", std::string(R"({"id":null,)") + kPingResult},
      {"padded", " \t{\"cmd\":\"ping\",\"id\":\"a/b\"}\u2003\t ",
       std::string(R"({"id":"a\/b",)") + kPingResult},
      {"crlf", "{\"cmd\":\"ping\",\"id\":3}\r", std::string(R"({"id":3,)") + kPingResult},
      {"object id", R"({"id":{"z":[1,2.5,{"b":1,"a":2}]},"cmd":"ping"})",
       std::string(R"({"id":{"z":[1,2.5,{"a":2,"b":1}]},)") + kPingResult},
      {"array id", R"({"id":[null,true,"x"],"cmd":"ping"})",
       std::string(R"({"id":[null,true,"x"],)") + kPingResult},
      {"whole double id", R"({"id":2.0,"cmd":"ping"})", std::string(R"({"id":2,)") + kPingResult},
      {"huge integer id", R"({"id":123456789012345678901234567890,"cmd":"ping"})",
       std::string(R"({"id":123456789012345680000000000000,)") + kPingResult},
      {"unknown command", R"({"id":7,"cmd":"nope"})",
       R"({"code":"unknown_command","error":"unknown command 'nope'","id":7,"ok":false})"},
      {"case matters", R"({"cmd":"PING"})",
       R"({"code":"unknown_command","error":"unknown command 'PING'","id":null,"ok":false})"},
      {"args not an object", R"({"cmd":"ping","args":"x"})",
       std::string(R"({"id":null,)") + kPingResult},
      {"no cmd", R"({"id":5})", kBadRequest},
      {"cmd not a string", R"({"id":5,"cmd":1})", kBadRequest},
      {"top-level array", R"([{"cmd":"ping"}])", kBadRequest},
      {"bare string", R"("ping")", kBadRequest},
      {"trailing garbage", R"({"cmd":"ping"} x)", kBadRequest},
      {"invalid utf-8", "{\"cmd\":\"ping\",\"id\":\"\xFF\"}", kBadRequest},
      {"nul byte", std::string("{\"cmd\":\"ping\",\"id\":\"a\0b\"}", 25), kBadRequest},
      {"number too large", R"({"cmd":"ping","id":1e400})", kBadRequest},
      {"deep nesting",
       R"({"cmd":"ping","id":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       kBadRequest},
      {"truncated", R"({"cmd":"pi)", kBadRequest},
  };
}

// One process gets all the cases, so a malformed line must neither end the loop nor disturb the
// replies after it.
TEST(LineMode, EveryLineGetsItsExactReplyInOrder) {
  std::string input, expected;
  for (const auto& c : lineCases()) {
    input += c.line + "\n";
    // A blank line adds nothing to the expected text, so even an empty reply line would make the
    // comparison fail.
    if (!c.reply.empty()) expected += c.reply + "\n";
  }
  const auto r = runLines(input);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
}

// A fresh process for each case lets a failure name its case, which the joined comparison can't
// do.
TEST(LineMode, EachCaseAlone) {
  for (const auto& c : lineCases()) {
    const auto r = runLines(c.line + "\n");
    EXPECT_EQ(r.out, c.reply.empty() ? "" : c.reply + "\n") << c.name;
  }
}

TEST(LineMode, LastLineWithoutLineFeedIsAnswered) {
  // The input stops right after the closing brace, so the end of input has to complete the line.
  const auto r = runLines(R"({"cmd":"ping","id":9})");
  EXPECT_EQ(r.out, std::string(R"({"id":9,)") + kPingResult + "\n");
}

TEST(LineMode, FiftyMegabyteLine) {
  // 50 << 20 is 52,428,800 bytes. The short request after it shows that the loop still works once
  // the long line is answered.
  const std::string payload(50 << 20, 'x');
  const auto r =
      runLines(R"({"cmd":"ping","id":")" + payload + "\"}\n" + R"({"cmd":"ping","id":2})" + "\n");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, R"({"id":")" + payload + "\"," + kPingResult + "\n" + R"({"id":2,)" +
                       kPingResult + "\n");
}

}  // namespace
