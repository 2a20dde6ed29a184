// The MCP protocol library: input lines, messages and their outcomes, and the daemon's replies
// turned into tool results (screenshots read from real files).
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>

#include "common/mcp/line_buffer.h"
#include "common/testing/temp_dir.h"
#include "daemon/internal/mcp/protocol.h"
#include "daemon/internal/mcp/tool_result.h"

namespace {

namespace json = boost::json;

// The expected lists fix the framing rules: a line ends at \n, one \r before that or before the
// end of input is dropped, empty lines are kept, and a line split over chunks is joined, so "a",
// "b", "c\n" gives "abc".
TEST(McpLines, SplitsChunksIntoLinesAndDropsOverlongOnes) {
  struct Case {
    std::vector<std::string> chunks;  // then the end of input
    std::vector<std::string> lines;   // "!" stands for an overlong line
  };
  const std::vector<Case> cases = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"a", "b", "c\n"}, {"abc"}},
      {{"a\r\n\r\n", "b\r"}, {"a", "", "b"}},
      {{"a\n", "bc"}, {"a", "bc"}},
      {{"12345678"}, {"12345678"}},
      {{"12345", "6789"}, {"!"}},
      {{"12345", "6789", "\nz"}, {"!", "z"}},
      {{"12345678\n"}, {"12345678"}},
      {{"123456789\nok\n"}, {"!", "ok"}},
      {{"12345", "6789", "0123", "\nok\n"}, {"!", "ok"}},
      {{"123456789", "x\n", "y\n"}, {"!", "y"}},
      {{"\n\n"}, {"", ""}},
  };
  for (const auto& c : cases) {
    // The limit is 8 bytes without the line end: "12345678\n" passes, while "123456789\n" is
    // reported as overlong.
    mcp::LineBuffer buffer(8);
    std::vector<std::string> lines;
    for (const auto& chunk : c.chunks) {
      // Lines are drained after each chunk, as one chunk can complete several. An overlong line is
      // reported once, when it passes the limit and not at its newline: "12345" then "6789" gives
      // "!" with no \n at all. The rest of it is then discarded, so "0123" adds nothing and the
      // next line is "ok".
      buffer.append(chunk);
      while (auto line = buffer.next()) lines.push_back(line->overlong ? "!" : line->text);
    }
    // Only an unterminated rest is left for here, such as "bc" after "a\n". Its text is taken
    // without looking at the overlong flag, so each expected "!" has to come from next() above.
    if (auto last = buffer.finish()) lines.push_back(last->text);
    // Taking the rest empties the buffer, so a second call has nothing to return, whether or not
    // the first one did.
    EXPECT_FALSE(buffer.finish());
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.chunks);
  }
}

// The third value is the session put into a command whose arguments name none, or name an empty
// one.
const mcp::ServerInfo kInfo{"velto-tabrelay", "0.1.2", "mcp-default"};

mcp::Outcome handle(std::string_view text) {
  return mcp::handleLine(mcp::Line{std::string(text), false}, kInfo);
}

// The session moves out of the arguments to the top level of the body, and whatever is left stays
// under "args", including members such as "extra". With nothing left, "args" is omitted, as for
// list_tabs with only an empty session.
TEST(McpProtocol, ToolCallsBecomeCommandBodies) {
  struct Case {
    std::string line;
    // The id as JSON text, so a string keeps its quotes: id 1 gives 1 and id "a" gives "a" in
    // quotes. A number and a string with the same characters therefore get different keys.
    std::string idKey;
    std::string body;
  };
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"snapshot"}})", "1",
       R"({"action":"snapshot","session":"mcp-default"})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"navigate",)"
       R"("arguments":{"url":"https://x.example/","session":"task","extra":[1]}}})",
       R"("a")",
       R"({"action":"navigate","session":"task","args":{"url":"https://x.example/","extra":[1]}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_tabs",)"
       R"("arguments":{"session":""}}})",
       "2", R"({"action":"list_tabs","session":"mcp-default"})"},
  };
  for (const auto& c : cases) {
    const auto outcome = handle(c.line);
    const auto* call = std::get_if<mcp::ToolCall>(&outcome);
    ASSERT_NE(call, nullptr) << c.line;
    EXPECT_EQ(call->idKey, c.idKey);
    // Compared as parsed values, because the order of members in the body does not matter.
    EXPECT_EQ(json::parse(call->body), json::parse(c.body)) << call->body;
  }
}

TEST(McpProtocol, RepliesAtOnceToEverythingElse) {
  struct Case {
    std::string line;
    std::string reply;  // empty: no reply
  };
  // A known tool with a missing argument gives a normal result with isError set, while an unknown
  // tool or method gives a JSON-RPC error. An id of the wrong type is answered with a null id.
  // Messages without an id, and responses sent by the client, get no answer.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"click"}})",
       R"({"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"missing required argument )"
       R"x(\"selector\" (a string)","type":"text"}],"isError":true}})x"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"x"}})",
       R"({"error":{"code":-32602,"message":"Unknown tool: x"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"prompts/list"})",
       R"({"error":{"code":-32601,"message":"Method not found: prompts/list"},"id":7,)"
       R"("jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"Invalid Request: id must be a string or an )"
       R"(integer"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":null}})", ""},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m"}})", ""},
  };
  for (const auto& c : cases) {
    const auto outcome = handle(c.line);
    if (c.reply.empty()) {
      EXPECT_TRUE(std::holds_alternative<mcp::Ignore>(outcome)) << c.line;
      continue;
    }
    const auto* reply = std::get_if<mcp::Reply>(&outcome);
    ASSERT_NE(reply, nullptr) << c.line;
    // Compared as text, unlike the command bodies, so member order and spacing are part of what is
    // checked here.
    EXPECT_EQ(reply->line, c.reply);
  }
  // An overlong line arrives as a flag with no text, so there is no id to read and the error
  // carries null.
  const auto overlong = mcp::handleLine(mcp::Line{{}, true}, kInfo);
  EXPECT_EQ(std::get<mcp::Reply>(overlong).line,
            R"({"error":{"code":-32700,"message":"Parse error: message too long"},"id":null,)"
            R"("jsonrpc":"2.0"})");
}

TEST(McpProtocol, CancellationNamesTheRequestAsToolCallsKeyIt) {
  // Both ids are raw JSON spliced into the messages, which is why the string one brings its own
  // quotes.
  for (const std::string id : {"12", R"("req-1")"}) {
    const auto call = handle(R"({"jsonrpc":"2.0","id":)" + id +
                             R"(,"method":"tools/call","params":{"name":"snapshot"}})");
    const auto cancel = handle(R"({"jsonrpc":"2.0","method":"notifications/cancelled",)"
                               R"("params":{"requestId":)" +
                               id + "}}");
    // A cancellation can find its call only if both sides build the same key. std::get throws when
    // the outcome is of another kind, which also fails the test.
    EXPECT_EQ(std::get<mcp::Cancel>(cancel).idKey, std::get<mcp::ToolCall>(call).idKey);
  }
}

class McpResult : public testing::Test {
 protected:
  // Images may be read from this directory only, and are sent inline up to 8 bytes.
  mcp::ImagePolicy policy() const { return {captures_, 8}; }

  std::string capture(const std::string& name, std::string_view bytes) const {
    const auto path = captures_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static json::value result(std::string_view tool, const std::string& reply,
                            const mcp::ImagePolicy& images) {
    return mcp::callResult(tool, reply, images);
  }

  // Has to be declared before captures_, whose initializer reads it.
  testing_support::TempDir home_;
  std::string captures_ = home_.str();
};

TEST_F(McpResult, ErrorsAndPlainResults) {
  struct Case {
    std::string tool, reply, result;
  };
  // A reply counts as an error only when "error" is its sole member; with "detail" beside it, the
  // whole reply is passed on as plain text. Text is kept byte for byte, as the spaces in the
  // navigate reply show.
  const std::vector<Case> cases = {
      {"click", R"({"error":"gone"})",
       R"({"content":[{"type":"text","text":"gone"}],"isError":true})"},
      {"click", R"({"error":"gone","detail":1})",
       R"({"content":[{"type":"text","text":"{\"error\":\"gone\",\"detail\":1}"}],"isError":false})"},
      {"evaluate", "null", R"({"content":[{"type":"text","text":"null"}],"isError":false})"},
      {"navigate", R"({ "url" : "a" })",
       R"({"content":[{"type":"text","text":"{ \"url\" : \"a\" }"}],"isError":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(result(c.tool, c.reply, policy()), json::parse(c.result)) << c.reply;
  }
}

TEST_F(McpResult, ScreenshotsAreReadOnlyFromCaptureFiles) {
  const auto png = capture("cap-1.png", "PNGDATA");
  const auto jpg = capture("cap-22.jpg", "JPG");
  // One byte over the limit of 8. The replies below all state sizeBytes 7, yet the expected
  // message says 9 bytes, so the size comes from the file.
  const auto big = capture("cap-3.png", "123456789");
  const auto other = capture("notes.png", "SECRET");
  // The link has a valid capture name and its target is under the size limit, so only being a link
  // can rule it out. The assertion matters because a link that was not created would give the same
  // result as a missing file.
  ASSERT_EQ(::symlink(other.c_str(), (captures_ + "/cap-4.png").c_str()), 0);
  const auto link = captures_ + "/cap-4.png";

  const auto reply = [](const std::string& path) {
    return R"({"base64":"UE5HREFUQQ==","path":")" + path + R"(","sizeBytes":7})";
  };
  // The same reply without its "base64" member, which is what should remain once the path has been
  // accepted as a capture.
  const auto text = [](const std::string& path) {
    return R"({"path":")" + path + R"(","sizeBytes":7})";
  };
  // The image comes first and the shortened reply second. Serializing that reply as a JSON string
  // adds the quotes and escapes it needs inside the expected document.
  EXPECT_EQ(result("screenshot", reply(png), policy()),
            json::parse(R"({"content":[{"type":"image","data":"UE5HREFUQQ==","mimeType":)"
                        R"("image/png"},{"type":"text","text":)" +
                        json::serialize(json::value(text(png))) + R"(}],"isError":false})"));
  EXPECT_EQ(result("screenshot", reply(jpg), policy()).at("content").at(0).at("mimeType"),
            "image/jpeg");
  EXPECT_EQ(result("screenshot", reply(big), policy()).at("content"),
            json::parse(R"([{"type":"text","text":"Screenshot saved to )" + big +
                        R"( (9 bytes, above the limit of 8 bytes for images sent inline); open )"
                        R"(the file to see it."}])"));
  // A link, or a missing file: the reply without its Base64, no image.
  for (const auto& path : {link, captures_ + "/cap-5.png"}) {
    EXPECT_EQ(
        result("screenshot", reply(path), policy()).at("content"),
        json::parse(R"([{"type":"text","text":)" + json::serialize(json::value(text(path))) + "}]"))
        << path;
  }
  // Paths the daemon never gives a capture are not read at all: the reply comes back as it was.
  for (const auto& path : {other, captures_ + "/../x/cap-1.png", captures_ + "/cap-1.pngx",
                           captures_ + "/cap-.png", captures_ + "/sub/cap-1.png"}) {
    // Each path breaks one part of the rule: no "cap-" prefix, a way out of the directory, a
    // longer extension, nothing between the dash and the dot, a subdirectory. The Base64 stays in
    // the text here, which tells these cases from the link and the missing file.
    EXPECT_EQ(result("screenshot", reply(path), policy()).at("content"),
              json::parse(R"([{"type":"text","text":)" + json::serialize(json::value(reply(path))) +
                          "}]"))
        << path;
  }
  // Only screenshots are read.
  EXPECT_EQ(result("save_as_pdf", reply(png), policy()).at("content").at(0).at("type"), "text");
}

}  // namespace
