/*
 * Turns one input line into the action a tool server has to take, and builds the lines that go
 * back. readMessage checks from the outside in: line length, JSON syntax, the envelope, then
 * params, and only then picks a handler by method name. Each stage relies on the ones before it,
 * so the handlers use the id without checking it again. No state is kept between calls, not even
 * whether initialize was received; a cancellation meets its call only through the equal text that
 * idKey gives both.
 */
#include "common/mcp/jsonrpc.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "common/json/json_text.h"

namespace mcp {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// Text a peer sent (an extension's result, an application's title) may hold bytes that are not
// UTF-8; the line the client reads must be valid JSON all the same.
constexpr jsontext::Style kLineStyle{.replaceInvalidUtf8 = true};

// Only a value that cannot be written (a number that is not finite) gets here; the messages
// built here hold none.
constexpr char kUnwritable[] =
    R"({"error":{"code":-32603,"message":"Internal error: unwritable reply"},"id":null,)"
    R"("jsonrpc":"2.0"})";

// Invalid UTF-8 is replaced by the style; when writing fails all the same, the fixed line goes out
// with a null id, so the client cannot match it to a request.
std::string write(const value& message) {
  return jsontext::write(message, kLineStyle).value_or(kUnwritable);
}

// Null, booleans and numbers parsed as doubles, such as 1.5, are refused, so readMessage makes
// keys only from strings and integers.
bool validId(const value& id) {
  return id.is_string() || id.is_int64() || id.is_uint64();
}

Message error(const value& id, int code, std::string_view message) {
  return Reply{errorLine(id, code, message)};
}

// An exact match is echoed: "2025-03-26" stays, while "2023-01-01" yields the first entry,
// "2025-06-18". The array must therefore keep its newest version first.
std::string_view negotiate(const value& requested) {
  for (const auto version : kProtocolVersions) {
    if (requested.is_string() && requested.get_string() == version) return version;
  }
  return kProtocolVersions[0];
}

Message initialize(const value& id, const object& params, const Identity& identity) {
  const auto* requested = params.if_contains("protocolVersion");
  if (!requested || !requested->is_string()) {
    return error(id, kInvalidParams, "Invalid params: protocolVersion must be a string");
  }
  object result{{"protocolVersion", negotiate(*requested)},
                {"capabilities", object{{"tools", object{{"listChanged", false}}}}},
                {"serverInfo", object{{"name", identity.name}, {"version", identity.version}}},
                {"instructions", identity.instructions}};
  return Reply{resultLine(id, std::move(result))};
}

Message callTool(const value& id, const object& params) {
  const auto* name = params.if_contains("name");
  if (!name || !name->is_string()) {
    return error(id, kInvalidParams, "Invalid params: name must be a string");
  }
  // Whether a tool of this name exists is not checked here; that is left to whoever receives the
  // CallRequest.
  CallRequest call{id, idKey(id), std::string(name->get_string()), {}};
  if (const auto* given = params.if_contains("arguments"); given && !given->is_null()) {
    if (!given->is_object()) {
      return error(id, kInvalidParams, "Invalid params: arguments must be an object");
    }
    call.arguments = given->get_object();
  }
  return call;
}

Message notification(std::string_view method, const object* params) {
  // A notification gets no answer, so an unknown method or a malformed cancellation is dropped
  // rather than reported.
  if (method != "notifications/cancelled" || !params) return Ignore{};
  const auto* requestId = params->if_contains("requestId");
  if (!requestId || !validId(*requestId)) return Ignore{};
  return Cancel{idKey(*requestId)};
}

}  // namespace

Message readMessage(const Line& line, const Identity& identity) {
  const value null;
  // Must come before the blank check: LineBuffer hands out an overlong line with empty text, which
  // would otherwise be ignored without a reply.
  if (line.overlong) return error(null, kParseError, "Parse error: message too long");
  if (line.text.find_first_not_of(" \t\r") == std::string::npos) return Ignore{};

  boost::system::error_code ec;
  const value message = boost::json::parse(line.text, ec);
  if (ec) return error(null, kParseError, "Parse error: " + ec.message());
  if (!message.is_object()) {
    return error(null, kInvalidRequest, "Invalid Request: a message must be a JSON object");
  }
  const object& request = message.get_object();
  const auto* id = request.if_contains("id");
  const auto* method = request.if_contains("method");
  if (!method && (request.contains("result") || request.contains("error"))) {
    return Ignore{};  // a response: this server sends no requests that would await one
  }
  // An id of the wrong type cannot be echoed, so the reply carries null; a missing id passes,
  // since it marks a notification.
  if (id && !validId(*id)) {
    return error(null, kInvalidRequest, "Invalid Request: id must be a string or an integer");
  }
  const value& replyId = id ? *id : null;
  const auto* version = request.if_contains("jsonrpc");
  if (!version || !version->is_string() || version->get_string() != "2.0") {
    return error(replyId, kInvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"");
  }
  if (!method || !method->is_string()) {
    return error(replyId, kInvalidRequest, "Invalid Request: method must be a string");
  }
  const auto* params = request.if_contains("params");
  if (params && params->is_null()) params = nullptr;
  if (params && !params->is_object()) {
    if (!id) return Ignore{};
    return error(*id, kInvalidParams, "Invalid params: params must be an object");
  }
  const object* paramsObject = params ? &params->get_object() : nullptr;
  const std::string_view name = method->get_string();
  if (!id) return notification(name, paramsObject);

  static const object kNoParams;
  const object& args = paramsObject ? *paramsObject : kNoParams;
  if (name == "initialize") return initialize(*id, args, identity);
  if (name == "ping") return Reply{resultLine(*id, object{})};
  if (name == "tools/list") return Reply{resultLine(*id, object{{"tools", *identity.tools}})};
  if (name == "tools/call") return callTool(*id, args);
  return error(*id, kMethodNotFound, "Method not found: " + std::string(name));
}

// Serializing keeps the types apart: the string "7" keeps its quotes and the integer 7 has none,
// so cancelling one does not hit the other.
std::string idKey(const value& id) {
  return boost::json::serialize(id);
}

std::string resultLine(const value& id, value result) {
  return write(object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

std::string errorLine(const value& id, int code, std::string_view message) {
  return write(object{
      {"jsonrpc", "2.0"}, {"id", id}, {"error", object{{"code", code}, {"message", message}}}});
}

// A failed tool call still travels as a result, with isError true; errorLine is for requests that
// fail at the protocol level.
object toolResult(array content, bool isError) {
  return object{{"content", std::move(content)}, {"isError", isError}};
}

object textContent(std::string_view text) {
  return object{{"type", "text"}, {"text", text}};
}

object imageContent(std::string_view base64, std::string_view mimeType) {
  return object{{"type", "image"}, {"data", base64}, {"mimeType", mimeType}};
}

}  // namespace mcp
