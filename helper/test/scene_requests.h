// Test support: a sequence of requests through the helper's line mode on one scene, with the
// replies and the event log parsed.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "helper/test/support/sim_desktop.h"

namespace helper_test {

// One request: the command and its arguments as JSON object text.
struct Request {
  std::string cmd;
  std::string args = "{}";
};

struct SceneRun {
  int exitCode = -1;
  std::string err;
  std::vector<boost::json::object> replies;  // in request order
  std::vector<boost::json::object> log;      // every record of the event log

  // The log records of one kind ("event", "launch", "prompt"…).
  std::vector<boost::json::object> records(const char* kind) const {
    std::vector<boost::json::object> out;
    for (const auto& record : log) {
      if (record.at("kind") == kind) out.push_back(record);
    }
    return out;
  }
  std::vector<boost::json::object> events() const { return records("event"); }
};

// Runs `requests` (ids 0, 1, …) in one helper process on `desktop`, with `extraEnv`
// ("NAME=value") added to the desktop's environment.
inline SceneRun runRequests(const SimDesktop& desktop, const std::vector<Request>& requests,
                            const std::vector<std::string>& extraEnv = {}) {
  testing_support::ProcessOptions options;
  options.env = desktop.environment();
  options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
  std::size_t id = 0;
  for (const auto& request : requests) {
    const boost::json::object line{
        {"id", id++}, {"cmd", request.cmd}, {"args", boost::json::parse(request.args)}};
    options.input += boost::json::serialize(line) + "\n";
  }
  const auto process = testing_support::runProcess({HELPER_PATH}, options);
  SceneRun run{process.exitCode, process.err, {}, desktop.events()};
  std::istringstream out(process.out);
  for (std::string line; std::getline(out, line);) {
    run.replies.push_back(boost::json::parse(line).as_object());
  }
  return run;
}

// The same on a scene given as JSON object text ("" for an empty desktop).
inline SceneRun runRequests(const std::string& scene, const std::vector<Request>& requests) {
  SimDesktop desktop;
  if (!scene.empty()) desktop.setScene(boost::json::parse(scene).as_object());
  return runRequests(desktop, requests);
}

}  // namespace helper_test
