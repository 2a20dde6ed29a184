#include "daemon/internal/mcp/protocol.h"

#include <boost/json/serialize.hpp>

#include "daemon/internal/mcp/tools.h"

namespace mcp {
namespace {

using boost::json::array;
using boost::json::object;

constexpr std::string_view kInstructions =
    "These tools drive the user's real, logged-in browser. Start with snapshot and act on its "
    "@e refs with click and fill. The tabs of one task stay in one tab group: pass the same "
    "`session` on every call of a task (or leave it out everywhere), and call close_session "
    "when the task no longer needs its pages.";

Outcome callTool(CallRequest request, const ServerInfo& info) {
  const Tool* tool = findTool(request.name);
  if (!tool) {
    return Reply{errorLine(request.id, kInvalidParams, "Unknown tool: " + request.name)};
  }
  auto checked = checkArguments(*tool, std::move(request.arguments));
  if (!checked) {
    return Reply{
        resultLine(request.id, toolResult(array{textContent(checked.error().text)}, true))};
  }
  const std::string& session = checked->session.empty() ? info.defaultSession : checked->session;
  object body{{"action", tool->name}, {"session", session}};
  if (!checked->args.empty()) body["args"] = std::move(checked->args);
  return ToolCall{std::move(request.id), std::move(request.idKey), std::string(tool->name),
                  boost::json::serialize(body)};
}

}  // namespace

Outcome handleLine(const Line& line, const ServerInfo& info) {
  static const array kTools = toolList();
  auto message = readMessage(line, Identity{info.name, info.version, kInstructions, &kTools});
  if (auto* call = std::get_if<CallRequest>(&message)) return callTool(std::move(*call), info);
  if (auto* reply = std::get_if<Reply>(&message)) return std::move(*reply);
  if (auto* cancel = std::get_if<Cancel>(&message)) return std::move(*cancel);
  return Ignore{};
}

}  // namespace mcp
