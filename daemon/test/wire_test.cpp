/*
 * Checks message decoding and encoding against fixed texts. Decoding runs in two steps:
 * decodeIncoming splits a message into string fields and a raw payload, and the payload text then
 * goes to decodeToolResult or decodeHello. The encoding tests compare whole output strings, so key
 * order, escaping and number format are all pinned.
 */
#include "daemon/internal/wire/wire.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "daemon/internal/wire/scan.h"

namespace {

TEST(Wire, IncomingKeepsPayloadBytes) {
  const std::string text =
      R"( {"type":"tool_result","responseToRequestId":"r7","payload": {"data" : {"b":1, "a":[1.50,"\u003c"]}}} )";
  auto in = wire::decodeIncoming(text);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->Type, "tool_result");
  EXPECT_EQ(in->ResponseToRequestID, "r7");
  EXPECT_EQ(in->Payload, R"({"data" : {"b":1, "a":[1.50,"\u003c"]}})");
  // Payload and Data are spans of the decoded text, so the named string above has to outlive both
  // results.
  auto result = wire::decodeToolResult(in->Payload);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Data, R"({"b":1, "a":[1.50,"\u003c"]})");
  EXPECT_EQ(result->Error, "");
}

TEST(Wire, DecodingFollowsGenericJsonRules) {
  struct Case {
    std::string text;
    bool ok;
    std::string type;
  };
  // A fault in a member that is not returned, such as "n":01, still refuses the whole message. A
  // null member leaves the field empty, but a top-level null is refused.
  const Case cases[] = {
      {R"({"type":"hello"})", true, "hello"},
      {R"({"TYPE":"hello"})", true, "hello"},     // keys match case-insensitively
      {R"({"type":"a","type":"b"})", true, "b"},  // the last duplicate wins
      {R"({"type":null})", true, ""},
      {R"({"type":"h\u0065llo"})", true, "hello"},
      {R"({"type":"x","other":[1,{"y":null}]})", true, "x"},
      {R"({"type":5})", false, ""},
      {R"({"type":"x",})", false, ""},
      {R"({"type":"x"} extra)", false, ""},
      {R"(["type"])", false, ""},
      {R"({"type":"x","n":01})", false, ""},
      {R"({"type":"x","n":1.})", false, ""},
      {R"({"type":"x","s":"\q"})", false, ""},
      // UTF-16 surrogates are escaped in pairs, in raw values as in string fields.
      {R"({"type":"x","payload":"\ud83d\ude00"})", true, "x"},
      {R"({"type":"x","payload":{"data":["\ud800"]}})", false, ""},
      {R"({"type":"x","payload":"\udc00\ud800"})", false, ""},
      {R"({"type":"x","payload":"\ud800x"})", false, ""},
      {R"({"type":"x","payload":"\ud800\u0041"})", false, ""},
      {R"({"type":"\ud800"})", false, ""},
      {"{\"type\":\"a\tb\"}", false, ""},
      {R"({"type":"x")", false, ""},
      {"", false, ""},
      {"null", false, ""},
  };
  for (const auto& c : cases) {
    auto in = wire::decodeIncoming(c.text);
    EXPECT_EQ(in.has_value(), c.ok) << c.text;
    if (in) {
      EXPECT_EQ(in->Type, c.type) << c.text;
    }
  }
}

TEST(Wire, DeepNestingIsRefusedNotCrashed) {
  // These brackets are never closed, so the text is invalid at any limit; what counts is that the
  // scan returns instead of exhausting the stack.
  const std::string deep(1'000'000, '[');
  EXPECT_FALSE(wire::isValid(deep));
  std::string ok = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(wire::isValid(ok));
  // Balanced brackets leave the depth, one past the limit, as the sole reason to refuse.
  const std::string tooDeep =
      std::string(wire::kMaxDepth + 1, '[') + std::string(wire::kMaxDepth + 1, ']');
  EXPECT_FALSE(wire::isValid(tooDeep));
}

TEST(Wire, HelloAndToolResultTypes) {
  auto hello = wire::decodeHello(
      R"({"extensionVersion":"2.1","extensionId":"abc","deviceId":"d1","name":"Work","osPlatform":"mac"})");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->ExtensionVersion, "2.1");
  EXPECT_EQ(hello->ExtensionID, "abc");
  EXPECT_EQ(hello->DeviceID, "d1");
  EXPECT_EQ(hello->Name, "Work");
  EXPECT_EQ(hello->OSPlatform, "mac");
  EXPECT_FALSE(wire::decodeHello(R"({"deviceId":7})"));
  EXPECT_FALSE(wire::decodeToolResult(R"({"error":{}})"));
  // A null "data" is kept as the four characters of its raw text, unlike a null string field,
  // which decodes to empty.
  auto nullData = wire::decodeToolResult(R"({"data":null,"error":"boom"})");
  ASSERT_TRUE(nullData);
  EXPECT_EQ(nullData->Data, "null");
  EXPECT_EQ(nullData->Error, "boom");
}

TEST(Wire, ToolCallKeyOrderAndArgs) {
  // The value of y is above the int64 range but fits uint64. It is written with 17 significant
  // digits and zeros after them, as a double would be: 12345678901234567000.
  auto args = boost::json::parse(
                  R"({"z":1,"a":{"y":12345678901234567890,"b":"<&>"},"m":[1e21,0.5,-0.0000001]})")
                  .as_object();
  // Keys inside args come out sorted at each level (z, a, m becomes a, m, z), while the envelope
  // keeps its fixed order.
  wire::ToolCall call{"r12", {"navigate", args, "task\u2028one"}};
  EXPECT_EQ(
      wire::encode(call),
      R"({"type":"tool_call","requestId":"r12","payload":{"name":"navigate","args":)"
      R"({"a":{"b":"\u003c\u0026\u003e","y":12345678901234567000},"m":[1e+21,0.5,-1e-7],"z":1},)"
      R"("session":"task\u2028one"}})");
  // Empty args and an empty session are left out rather than written as {} and "".
  wire::ToolCall bare{"r1", {"tabs", {}, ""}};
  EXPECT_EQ(wire::encode(bare),
            R"({"type":"tool_call","requestId":"r1","payload":{"name":"tabs"}})");
  EXPECT_EQ(wire::encodeType("ping"), R"({"type":"ping"})");
}

TEST(Wire, StringValues) {
  EXPECT_EQ(wire::stringValue(R"("a\/b\n\u00e9")"), "a/b\n\u00e9");
  EXPECT_EQ(wire::stringValue("\"\xff\""), "\xff");  // invalid UTF-8 is kept
  EXPECT_FALSE(wire::stringValue("12"));
  // The second quote ends the string, so the text after it makes the value invalid.
  EXPECT_FALSE(wire::stringValue(R"("a"b")"));
}

}  // namespace
