// velto-cu-helper mcp: a Model Context Protocol server on a pair of descriptors (standard input
// and output), with the commands of a command table as its tools.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "helper/mcp/call_result.h"
#include "helper/protocol/reply.h"

namespace helper {

inline constexpr char kMcpUsage[] = "usage: velto-cu-helper mcp [--max-image-bytes N]\n";

// Captures up to this size come back to the client as images; larger ones as a file's path.
inline constexpr std::size_t kDefaultMaxImageBytes = 4 << 20;

// The arguments after "mcp": "--max-image-bytes N" (or "=N", one dash or two), N a decimal
// number of bytes. Nothing on anything else.
std::optional<std::size_t> parseMcpOptions(const std::vector<std::string>& args);

// Serves until end of input. Lines are read on a thread of their own and answered at once,
// except tools/call: those run through `dispatch` on the calling thread, one at a time in
// arrival order, as the line loop runs them. A cancellation drops a call that is still waiting
// and the response of one that runs. At end of input the calls that arrived before it still run
// and are answered; then it returns.
void runMcpServer(const Dispatch& dispatch, const ImagePolicy& images, int inFd, int outFd);

}  // namespace helper
