// The small tool processes of the backends (a clipboard owner, a reader): run with the given
// input on their standard input, their standard output collected until they close it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ToolOutput {
  std::string output;
  int exitStatus = -1;  // 128 + the signal when a signal ended it
};

// Runs `executable` with `arguments` in a session of its own, writes `input` to it and reads its
// output until it closes it; a tool still holding it open after `deadline` is killed. Absent
// when the tool could not be started.
std::optional<ToolOutput> runTool(const std::string& executable,
                                  const std::vector<std::string>& arguments, std::string_view input,
                                  std::chrono::milliseconds deadline);

}  // namespace platform
