// The Model Context Protocol's messages as a tool server sees them: one JSON-RPC 2.0 message per
// line in, at most one line out per request. Answers initialize, ping and tools/list itself and
// hands each tools/call to the server that owns the tools; does no I/O.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "common/mcp/line_buffer.h"

namespace mcp {

// The protocol versions spoken, newest first. A client asking for another one gets the newest.
inline constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;

// What initialize and tools/list answer with.
struct Identity {
  std::string name;
  std::string version;
  std::string_view instructions;    // how an agent should use the tools
  const boost::json::array* tools;  // the `tools` of tools/list
};

// A line to write back at once: a response or an error.
struct Reply {
  std::string line;
};

// A tools/call whose name is a string and whose arguments (absent or null: none) an object.
// `idKey` is the request id as JSON text, the key under which a cancellation finds the call.
struct CallRequest {
  boost::json::value id;
  std::string idKey;
  std::string name;
  boost::json::object arguments;
};

// notifications/cancelled for the request whose id has this JSON text.
struct Cancel {
  std::string idKey;
};

// Nothing to do: a notification, or a response from the client.
struct Ignore {};

using Message = std::variant<Ignore, Reply, CallRequest, Cancel>;

// What one input line asks for. Never throws; every fault of the line becomes an error Reply
// (or, for a notification, nothing).
Message readMessage(const Line& line, const Identity& identity);

// The JSON text of a request id, as CallRequest::idKey and Cancel::idKey hold it.
std::string idKey(const boost::json::value& id);

// The response line carrying `result` for the request `id`.
std::string resultLine(const boost::json::value& id, boost::json::value result);

// The error response line for the request `id` (null when it could not be read).
std::string errorLine(const boost::json::value& id, int code, std::string_view message);

// A tools/call result: the contents given and whether the call failed.
boost::json::object toolResult(boost::json::array content, bool isError);

// A content item of type "text".
boost::json::object textContent(std::string_view text);

// A content item of type "image": the image's bytes in Base64, and their MIME type.
boost::json::object imageContent(std::string_view base64, std::string_view mimeType);

}  // namespace mcp
