// The browser tools that the MCP server offers: the extension's tools, each with its arguments,
// their JSON Schema for tools/list and the check of a call's arguments against them.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/mcp/tool_schema.h"
#include "daemon/internal/errors/errors.h"

namespace mcp {

// Every tool takes this optional argument besides its own: the browser session (tab group).
inline constexpr std::string_view kSessionArgument = "session";

// The tools in the order tools/list gives them.
const std::vector<Tool>& tools();

// The tool of that name, or nullptr.
const Tool* findTool(std::string_view name);

// The `tools` array of the tools/list result: name, description and inputSchema of each tool.
boost::json::array toolList();

// What a tools/call hands to the daemon: the tool's arguments without `session`, and the session
// (empty when the call named none).
struct CheckedArguments {
  boost::json::object args;
  std::string session;
};

// Checks `arguments` against the tool: every required argument present, every known one of its
// type (null counts as absent), `session` a string. Arguments the tool does not declare pass
// through unchanged. The error tells the agent what to correct.
errors::Result<CheckedArguments> checkArguments(const Tool& tool, boost::json::object arguments);

}  // namespace mcp
