// The accessibility summary over trees of 375 to 1,500 elements on the simulated desktop, in
// process: the time per call must grow linearly with the elements visited.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/json/json_text.h"
#include "helper/ax.h"
#include "helper/platform/desktops.h"
#include "helper/platform/sim/sim.h"
#include "helper/windows.h"

namespace {

namespace json = boost::json;

// A window whose tree holds `count` elements in all, six children per element, filled level
// by level; every 25th is a labelled text (kept), the rest plain groups (visited, not kept),
// so the walk visits every element without reaching the 120 kept ones.
json::object sceneWith(int count) {
  std::vector<json::object> nodes(static_cast<std::size_t>(count));
  nodes[0] = {{"windowNumber", 1}};
  for (int i = 1; i < count; ++i) {
    json::object& node = nodes[static_cast<std::size_t>(i)];
    node["frame"] = {10 + i % 700, 10 + i % 500, 40, 20};
    if (i % 25 == 0) {
      node["role"] = "AXStaticText";
      node["value"] = "text " + std::to_string(i);
    } else {
      node["role"] = "AXGroup";
    }
  }
  // Children are attached from the last element backwards so each subtree is complete.
  for (int i = count - 1; i >= 1; --i) {
    auto parent = static_cast<std::size_t>((i - 1) / 6);
    auto& children = nodes[parent]["children"];
    if (children.is_null()) children = json::array();
    children.as_array().insert(children.as_array().begin(), nodes[static_cast<std::size_t>(i)]);
  }
  return {
      {"apps", {{{"pid", 1}, {"bundleId", "com.example.tree"}, {"ax", {{"windows", {nodes[0]}}}}}}},
      {"windows", {{{"pid", 1}, {"number", 1}, {"bounds", {0, 0, 800, 600}}}}}};
}

void useScene(int count) {
  static const auto dir =
      std::filesystem::temp_directory_path() / ("velto-ax-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / ("tree-" + std::to_string(count) + ".json");
  std::ofstream(path) << *jsontext::write(sceneWith(count), jsontext::kHelperStyle);
  ::setenv("VELTO_SIM_SCENE", path.c_str(), 1);
  ::unsetenv("VELTO_SIM_EVENT_LOG");
  sim::reloadScene();
}

void BM_AXSummary(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  useScene(count);
  static auto& desktop = *platform::makeSimulatedDesktop().release();
  auto window = helper::findWindow(desktop, "com.example.tree", std::nullopt);
  auto element = helper::windowElement(desktop, window);
  std::size_t kept = 0;
  for (auto _ : state) {
    auto summary = helper::axSummary(desktop, element, window.bounds);
    kept = summary.size();
    benchmark::DoNotOptimize(summary);
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["per_element"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetComplexityN(count);
}
BENCHMARK(BM_AXSummary)
    ->Arg(375)
    ->Arg(750)
    ->Arg(1500)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
