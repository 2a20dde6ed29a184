// Feeds arbitrary bytes to the input handling of both MCP servers: split into lines (in chunks
// whose size the first byte picks, the last line ended by the input), each line read as a
// message by the shared JSON-RPC handling and by the bridge's, and also taken as a daemon reply
// and as a helper command's result. No crash, every response line is one JSON-RPC object, every
// tool call's body is one the daemon's /command decoder accepts, and every call of a helper
// tool is for a tool of the helper's table.
#include <boost/json/parse.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/mcp/jsonrpc.h"
#include "common/mcp/line_buffer.h"
#include "daemon/internal/mcp/protocol.h"
#include "daemon/internal/mcp/tool_result.h"
#include "daemon/internal/mcp/tools.h"
#include "daemon/internal/server/command_request.h"
#include "helper/mcp/call_result.h"
#include "helper/mcp/tools.h"

namespace {

void checkReply(const std::string& line) {
  boost::json::error_code ec;
  const auto reply = boost::json::parse(line, ec);
  if (ec || !reply.is_object() || line.find('\n') != std::string::npos) std::abort();
  const auto& object = reply.get_object();
  if (object.at("jsonrpc") != "2.0" || !object.contains("id")) std::abort();
  if (object.contains("result") == object.contains("error")) std::abort();
}

void checkCall(const mcp::ToolCall& call) {
  const auto command = server::decodeCommand(call.body);
  if (!command || command->action != call.tool || !mcp::findTool(call.tool)) std::abort();
  if (command->session.empty() || command->args.contains("session")) std::abort();
}

// One line through every reader of lines.
void take(const mcp::Line& line) {
  if (!line.overlong && line.text.find('\n') != std::string::npos) std::abort();
  const mcp::ServerInfo info{"velto-tabrelay", "0", "mcp-fuzz"};
  const auto outcome = mcp::handleLine(line, info);
  if (const auto* reply = std::get_if<mcp::Reply>(&outcome)) checkReply(reply->line);
  if (const auto* call = std::get_if<mcp::ToolCall>(&outcome)) checkCall(*call);

  const mcp::Identity helper{"velto-cu-helper", "0", helper::kMcpInstructions,
                             &helper::mcpToolList()};
  const auto message = mcp::readMessage(line, helper);
  if (const auto* reply = std::get_if<mcp::Reply>(&message)) checkReply(reply->line);
  if (const auto* call = std::get_if<mcp::CallRequest>(&message)) {
    if (call->idKey != mcp::idKey(call->id)) std::abort();
  }

  const mcp::ImagePolicy images{"/nonexistent-velto-captures", 16};
  checkReply(mcp::resultLine(1, mcp::callResult("screenshot", line.text, images)));
  // A helper result as the command table gives it: any object, a capture's Base64 included.
  // Captures above the limit go nowhere: the folder cannot be made.
  boost::json::error_code ec;
  auto parsed = boost::json::parse(line.text, ec);
  if (!ec && parsed.is_object()) {
    const helper::ImagePolicy captures{"/proc/nonexistent-velto-captures", 16};
    checkReply(mcp::resultLine(1, helper::mcpCallResult(std::move(parsed.get_object()), captures)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 16 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  mcp::LineBuffer buffer(1024);
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    buffer.append(input.substr(at, chunk));
    while (const auto line = buffer.next()) take(*line);
  }
  if (const auto last = buffer.finish()) take(*last);
  return 0;
}
