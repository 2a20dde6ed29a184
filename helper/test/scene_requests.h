// Test support: a sequence of requests through the helper's line mode on one scene, with the
// replies and the event log parsed.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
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

// Runs `requests` (ids 0, 1, …) in one helper process on `desktop`.
inline SceneRun runRequests(const SimDesktop& desktop, const std::vector<Request>& requests) {
  std::vector<boost::json::object> lines;
  for (const auto& request : requests) {
    lines.push_back(
        {{"id", lines.size()}, {"cmd", request.cmd}, {"args", boost::json::parse(request.args)}});
  }
  const auto process = desktop.runLines(lines);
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
