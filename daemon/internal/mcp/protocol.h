// The Model Context Protocol's messages as the server sees them: one JSON-RPC 2.0 message per
// line in, at most one line out per request. Only decoding and encoding; calls to the daemon are
// the caller's.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "daemon/internal/mcp/line_buffer.h"

namespace mcp {

// The protocol versions this server speaks, newest first. A client asking for another one gets
// the newest.
inline constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;

struct ServerInfo {
  std::string name;
  std::string version;
  std::string defaultSession;  // the session of every call that names none
};

// A line to write back at once: a response or an error.
struct Reply {
  std::string line;
};

// A valid tools/call, to be forwarded to the daemon as POST /command. `idKey` is the request id
// as JSON text, the key under which a cancellation finds the call.
struct ToolCall {
  boost::json::value id;
  std::string idKey;
  std::string tool;
  std::string body;  // {"action", "args", "session"} for POST /command
};

// notifications/cancelled for the request whose id has this JSON text.
struct Cancel {
  std::string idKey;
};

// Nothing to do: a notification, or a response from the client.
struct Ignore {};

using Outcome = std::variant<Ignore, Reply, ToolCall, Cancel>;

// What one input line asks for. Never throws; every fault of the line becomes an error Reply
// (or, for a notification, nothing).
Outcome handleLine(const Line& line, const ServerInfo& info);

// The JSON text of a request id, as ToolCall::idKey and Cancel::idKey hold it.
std::string idKey(const boost::json::value& id);

// The response line carrying `result` for the request `id`.
std::string resultLine(const boost::json::value& id, boost::json::value result);

// The error response line for the request `id` (null when it could not be read).
std::string errorLine(const boost::json::value& id, int code, std::string_view message);

// A tools/call result: the contents given and whether the call failed.
boost::json::object toolResult(boost::json::array content, bool isError);

// A content item of type "text".
boost::json::object textContent(std::string_view text);

}  // namespace mcp
