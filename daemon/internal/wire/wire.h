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

// Message decoding. Like Go's encoding/json: keys match case-insensitively, the last duplicate
// wins, null leaves a string field empty, and a value of the wrong type fails the decoding.
std::optional<Incoming> decodeIncoming(std::string_view text);
std::optional<HelloPayload> decodeHello(std::string_view payload);
std::optional<ToolResultView> decodeToolResult(std::string_view payload);

// {"type":"tool_call","requestId":…,"payload":{"name":…,"args":…,"session":…}}; args with sorted
// keys and numbers as doubles, strings escaped as the daemon writes them.
std::string encode(const ToolCall& call);

// The object with the single key `type` ("hello_ack", "ping").
std::string encodeType(std::string_view type);

// Turns every number in `value` into a double, as a decoder into generic values does, so that
// writing it gives the number form the extension expects.
void numbersAsDoubles(boost::json::value& value);

}  // namespace wire
