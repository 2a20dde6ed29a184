/*
 * Drives the built helper as a separate process for each run and exchanges everything with it
 * through files in a private folder. The scene goes in as a JSON file named in the environment,
 * and what the helper did comes back from the event log. A test therefore sets the scene and
 * bundles first, then runs commands, then reads the events. The log's path stays the same for the
 * object's life.
 */
#include "helper/test/support/sim_desktop.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <fstream>

#include "common/json/json_text.h"
#include "common/testing/files.h"

namespace helper_test {
namespace {

namespace fs = std::filesystem;

std::string text(const boost::json::value& v) {
  return *jsontext::write(v, jsontext::kHelperStyle);
}

}  // namespace

SimDesktop::SimDesktop() {
  fs::create_directories(root());
  fs::create_directories(home());
  fs::create_directories(tmp());
  // The simulation runs only where a scene is named: an empty one until a test sets its own.
  setScene({});
}

void SimDesktop::setScene(boost::json::object scene) {
  // The scene is taken by value, so filling in the root leaves the caller's object alone.
  if (!scene.contains("root")) scene["root"] = root().string();
  scene_ = dir() / "scene.json";
  testing_support::writeFile(scene_, text(scene));
}

void SimDesktop::setSceneFile(const fs::path& file) {
  boost::json::parse_options options;
  // Boost.JSON's default limit is 32 levels, and a deeper scene would fail to parse.
  options.max_depth = 4096;  // deep element trees
  auto scene = boost::json::parse(testing_support::readFile(file), {}, options).as_object();
  if (auto* r = scene.if_contains("root"); r && r->is_string()) {
    fs::path rootPath(std::string(r->get_string()));
    // The scene is rewritten in another folder, where a relative root would lose its meaning. A
    // root "fs" in /t/scenes/a.json becomes /t/scenes/fs.
    if (rootPath.is_relative()) *r = (fs::absolute(file).parent_path() / rootPath).string();
  }
  setScene(std::move(scene));
}

void SimDesktop::addBundle(const std::string& path, const boost::json::value& info) {
  // The leading slash is cut because joining an absolute path would replace root() altogether:
  // "/Apps/A.app" becomes root()/Apps/A.app. Other paths must therefore start with a slash.
  fs::path folder = path.starts_with("~/") ? home() / path.substr(2) : root() / path.substr(1);
  fs::create_directories(folder);
  if (!info.is_null()) testing_support::writeFile(folder / "Contents" / "Info.json", text(info));
}

std::vector<std::string> SimDesktop::environment() const {
  return {"VELTO_SIM_SCENE=" + scene_.string(), "VELTO_SIM_EVENT_LOG=" + eventLog().string(),
          "HOME=" + home().string(), "TMPDIR=" + tmp().string(),
          // Without a scene a display would choose the real desktop.
          "DISPLAY="};
}

testing_support::ProcessResult SimDesktop::run(const std::string& cmd,
                                               const boost::json::object& args) const {
  testing_support::ProcessOptions options;
  options.env = environment();
  return testing_support::runProcess({HELPER_PATH, cmd, text(args)}, options);
}

testing_support::ProcessResult SimDesktop::runLines(
    const std::vector<boost::json::object>& requests) const {
  testing_support::ProcessOptions options;
  options.env = environment();
  for (const auto& r : requests) options.input += text(r) + "\n";
  return testing_support::runProcess({HELPER_PATH}, options);
}

boost::json::object SimDesktop::reply(const std::string& cmd,
                                      const boost::json::object& args) const {
  auto r = run(cmd, args);
  // Refusals are read through here too, so they are expected to exit with 0 and carry their error
  // in the JSON.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  boost::system::error_code ec;
  auto value = boost::json::parse(r.out, ec);
  if (ec || !value.is_object()) {
    ADD_FAILURE() << "not a reply: " << r.out << r.err;
    // The failure is recorded without stopping the test, so a caller's `at` on this empty object
    // throws.
    return {};
  }
  return value.get_object();
}

std::vector<boost::json::object> SimDesktop::events() const {
  std::vector<boost::json::object> out;
  // A log that does not exist reads as no events, which lets tests check that nothing was done. A
  // malformed line throws.
  std::ifstream in(eventLog());
  for (std::string line; std::getline(in, line);)
    out.push_back(boost::json::parse(line).as_object());
  return out;
}

}  // namespace helper_test
