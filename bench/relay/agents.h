// Agents as the benchmark plays them: HTTP/1.1 clients on kept-alive loopback connections, each
// sending one POST /command after another.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace relay_bench {

struct LoadResult {
  std::vector<double> latencyUs;  // of every call that ended in the measured window
  double seconds = 0;             // the measured window
  std::uint64_t totalCalls = 0;   // calls that ended, warm-up included
  double callsPerSecond() const { return static_cast<double>(latencyUs.size()) / seconds; }
};

struct LoadPlan {
  std::uint16_t port = 0;
  int agents = 1;
  std::chrono::milliseconds warmUp{200};
  std::chrono::milliseconds measured{1500};
  std::string body;          // of every request
  std::string expectedBody;  // of every reply; any other reply stops the benchmark
};

// Runs `plan.agents` agents in a loop for the warm-up and the measured window (on one thread,
// so the load tool spends its own time alike for every server). Throws on a failed call.
LoadResult runLoad(const LoadPlan& plan);

// One call on a new connection; gives the reply's body (up to `bodyLimit` bytes) and throws
// unless its status is 200.
std::string postCommand(std::uint16_t port, const std::string& body, std::uint64_t bodyLimit);

}  // namespace relay_bench
