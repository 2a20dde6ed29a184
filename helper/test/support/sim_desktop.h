// Test support for the helper on the simulated desktop: a private folder per test holding the
// scene, the event log, the home folder and the scene's root, and runs of the built helper
// against it.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/subprocess.h"
#include "common/testing/temp_dir.h"

namespace helper_test {

class SimDesktop {
 public:
  // Creates a fresh folder below the temporary directory; removed again on destruction.
  SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // Writes the scene (its "root" is set to root() unless the scene names one).
  void setScene(boost::json::object scene);
  // Copies a scene file (for example a fixture under helper/test/scenes); a relative "root"
  // in it is then taken relative to `file`'s folder.
  void setSceneFile(const std::filesystem::path& file);

  // Makes the bundle folder `root()` + `path` (or below home() when `path` starts with "~/")
  // with `info` as its information dictionary; `info` null: a folder without one.
  void addBundle(const std::string& path, const boost::json::value& info);

  // One command through the helper's one-shot form.
  testing_support::ProcessResult run(const std::string& cmd,
                                     const boost::json::object& args = {}) const;
  // Several requests through line mode, one JSON object per entry.
  testing_support::ProcessResult runLines(const std::vector<boost::json::object>& requests) const;

  // The reply of a one-shot run, parsed; fails the test when it is not one JSON object line.
  boost::json::object reply(const std::string& cmd, const boost::json::object& args = {}) const;

  // The event log's records, in order.
  std::vector<boost::json::object> events() const;

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path root() const { return dir() / "root"; }
  std::filesystem::path home() const { return dir() / "home"; }
  std::filesystem::path tmp() const { return dir() / "tmp"; }
  std::filesystem::path eventLog() const { return dir() / "events.jsonl"; }
  // The environment of the helper's runs (scene, event log, HOME, TMPDIR).
  std::vector<std::string> environment() const;

 private:
  testing_support::TempDir dir_{"velto-sim"};
  std::filesystem::path scene_;
};

}  // namespace helper_test

namespace boost::json {
// Readable JSON in test failure messages.
inline void PrintTo(const value& v, std::ostream* os) {
  *os << serialize(v);
}
inline void PrintTo(const object& o, std::ostream* os) {
  *os << serialize(o);
}
inline void PrintTo(const array& a, std::ostream* os) {
  *os << serialize(a);
}
}  // namespace boost::json
