/*
 * Turns a scene text and a list of requests into one helper process and parses what that process
 * leaves behind. The constructor makes a private folder and writes the scene there; run points the
 * helper at the scene and a log path through environment variables, feeds it one JSON line per
 * request, then reads the output and the log with the same line parser. Runs on one object share
 * the scene file, while the log is removed before each.
 */
#include "helper/test/sim_desktop.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/testing/subprocess.h"

namespace helper_testing {
namespace {

std::vector<boost::json::object> jsonLines(const std::string& text) {
  std::vector<boost::json::object> objects;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) objects.push_back(boost::json::parse(line).as_object());
  }
  return objects;
}

}  // namespace

std::vector<boost::json::object> SimRun::events() const {
  std::vector<boost::json::object> out;
  for (const auto& record : log) {
    if (record.at("kind") == "event") out.push_back(record);
  }
  return out;
}

SimDesktop::SimDesktop(const std::string& scene) : hasScene_(!scene.empty()) {
  auto base = std::filesystem::temp_directory_path() / "velto-sim-XXXXXX";
  std::string pattern = base.string();
  // mkdtemp overwrites the X characters in place, so it needs a writable string.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // run.
  if (hasScene_) std::ofstream(dir_ + "/scene.json") << scene;
}

SimDesktop::~SimDesktop() {
  // With an error code remove_all reports failures without throwing, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

SimRun SimDesktop::run(const std::vector<Request>& requests,
                       std::chrono::milliseconds timeout) const {
  const std::string logPath = dir_ + "/events.jsonl";
  std::filesystem::remove(logPath);

  testing_support::ProcessOptions options;
  options.timeout = timeout;
  options.env = {"VELTO_SIM_SCENE=" + (hasScene_ ? dir_ + "/scene.json" : std::string()),
                 "VELTO_SIM_EVENT_LOG=" + logPath, "HOME=" + dir_};
  int id = 0;
  for (const auto& request : requests) {
    boost::json::object line{
        {"id", id++}, {"cmd", request.cmd}, {"args", boost::json::parse(request.args)}};
    options.input += boost::json::serialize(line) + "\n";
  }
  const auto result = testing_support::runProcess({HELPER_PATH}, options);

  SimRun run;
  run.exitCode = result.exitCode;
  run.err = result.err;
  run.replies = jsonLines(result.out);
  // If the helper wrote no log, this reads as empty text and the log stays empty.
  std::ifstream logFile(logPath);
  std::stringstream logText;
  logText << logFile.rdbuf();
  run.log = jsonLines(logText.str());
  return run;
}

}  // namespace helper_testing
