// Feeds arbitrary bytes to the MCP server's input handling: split into lines (in chunks whose
// size the first byte picks), each line handled as a message and also taken as a daemon reply.
// No crash, every reply line is one JSON-RPC object, and every tool call's body is one the
// daemon's /command decoder accepts.
#include <boost/json/parse.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/mcp/line_buffer.h"
#include "daemon/internal/mcp/protocol.h"
#include "daemon/internal/mcp/tool_result.h"
#include "daemon/internal/mcp/tools.h"
#include "daemon/internal/server/command_request.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 16 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const mcp::ServerInfo info{"velto-tabrelay", "0", "mcp-fuzz"};
  const mcp::ImagePolicy images{"/nonexistent-velto-captures", 16};
  mcp::LineBuffer buffer(1024);
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    buffer.append(input.substr(at, chunk));
    while (const auto line = buffer.next()) {
      if (!line->overlong && line->text.find('\n') != std::string::npos) std::abort();
      const auto outcome = mcp::handleLine(*line, info);
      if (const auto* reply = std::get_if<mcp::Reply>(&outcome)) checkReply(reply->line);
      if (const auto* call = std::get_if<mcp::ToolCall>(&outcome)) checkCall(*call);
      checkReply(mcp::resultLine(1, mcp::callResult("screenshot", line->text, images)));
    }
  }
  return 0;
}
