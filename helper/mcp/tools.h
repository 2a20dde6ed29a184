// The helper's commands as Model Context Protocol tools: one per command of the command table,
// under the command's name, with the command's own argument keys.
#pragma once

#include <boost/json/array.hpp>
#include <string_view>
#include <vector>

#include "common/mcp/tool_schema.h"

namespace helper {

// What initialize tells the agent about the tools as a whole.
extern const std::string_view kMcpInstructions;

// The tools in the command table's order.
const std::vector<mcp::Tool>& mcpTools();

// The tool of that name, or nullptr.
const mcp::Tool* findMcpTool(std::string_view name);

// The `tools` of tools/list.
const boost::json::array& mcpToolList();

}  // namespace helper
