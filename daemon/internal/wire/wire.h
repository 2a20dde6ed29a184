// The messages of the extension protocol on /ws and their JSON. Every message is one JSON
// object in one WebSocket message. Raw values (`payload`, `data`) are spans of the received
// text, found by a validating scanner and never decoded and encoded again.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

// The envelope of every message from the extension. Views into the decoded text.
struct Incoming {
  std::string Type;
  std::string ResponseToRequestID;
  std::string_view Payload;  // the raw payload value; empty when absent
};

// The payload of "hello".
struct HelloPayload {
  std::string ExtensionVersion;
  std::string ExtensionID;
  std::string DeviceID;
  std::string Name;
  std::string OSPlatform;
};

// The payload of "tool_result". `Data` is the raw result value, possibly empty.
struct ToolResultPayload {
  std::string Data;
  std::string Error;
};

// A span of ToolResultPayload before its data is copied out of the message.
struct ToolResultView {
  std::string_view Data;
  std::string Error;
};

struct ToolCallPayload {
  std::string Name;
  boost::json::object Args;  // omitted when empty
  std::string Session;       // omitted when empty
};

// A tool call from the daemon; its keys are written in the order type, requestId, payload.
struct ToolCall {
  std::string RequestID;
  ToolCallPayload Payload;
};

// Message decoding. The text must be one JSON object. A member fills the field whose key equals
// the member's key (escapes resolved) when ASCII letters are compared without regard to case,
// so "DeviceID" fills deviceId; members that fill no field are ignored. Each member is applied
// in the order written, so the last of several for one field wins. A string field takes a
// string; null leaves it as it was (empty unless an earlier member set it); any other value
// fails the decoding. Raw fields (`payload`, `data`) take any value as written.
std::optional<Incoming> decodeIncoming(std::string_view text);
std::optional<HelloPayload> decodeHello(std::string_view payload);
std::optional<ToolResultView> decodeToolResult(std::string_view payload);

// {"type":"tool_call","requestId":…,"payload":{"name":…,"args":…,"session":…}}, written as the
// daemon writes its replies: args with keys in ascending byte order, every number turned into a
// double (numbersAsDoubles) and written in the fewest digits that read back as that double: in
// plain decimals when the magnitude is 0 or at least 1e-6 and below 1e21 ("0.000001", "2.5",
// "100000000000000000000"), else in exponent form ("1e+21", "1.5e-7"); strings with <, >, &
// written as \u003c, \u003e, \u0026, U+2028 and U+2029 as \u2028 and \u2029, and invalid UTF-8
// as U+FFFD.
std::string encode(const ToolCall& call);

// The object with the single key `type` ("hello_ack", "ping").
std::string encodeType(std::string_view type);

// Turns every integer in `value` into the nearest double, so that every number is written in
// the one form above (an integer argument 2 is still written "2", and 10^21 as "1e+21").
void numbersAsDoubles(boost::json::value& value);

}  // namespace wire
