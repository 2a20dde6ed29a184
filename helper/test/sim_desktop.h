// Test support: runs the built helper on a simulated desktop (a scene file in a temporary
// folder of its own) and reads back the replies and the event log.
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <string>
#include <vector>

namespace helper_testing {

// One request line: the command and its arguments as JSON object text.
struct Request {
  std::string cmd;
  std::string args = "{}";
};

struct SimRun {
  int exitCode = -1;
  std::string err;
  std::vector<boost::json::object> replies;  // one per request, in order
  std::vector<boost::json::object> log;      // every record of the event log, in order

  // The log records of kind "event".
  std::vector<boost::json::object> events() const;
};

class SimDesktop {
 public:
  // `scene` is the scene file's JSON text; empty means no scene (an empty desktop).
  explicit SimDesktop(const std::string& scene = "");
  ~SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // The folder the scene lives in (for bundle folders under its root).
  const std::string& dir() const { return dir_; }

  // Runs one helper process in line mode over `requests`; the event log starts empty.
  SimRun run(const std::vector<Request>& requests,
             std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

 private:
  std::string dir_;
  bool hasScene_ = false;
};

}  // namespace helper_testing
