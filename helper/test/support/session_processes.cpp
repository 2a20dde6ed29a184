/*
 * Runs a test session's programs as child processes that share one folder and one list of
 * environment entries. Each start copies the list as it stands, so folders and variables must be
 * added before the programs that need them. Starting a bus is an ordinary start followed by
 * polling for its socket, and its log explains a failure. The destructor ends the children while
 * the folder still exists.
 */
#include "helper/test/support/session_processes.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "common/testing/files.h"

namespace helper_test {

namespace fs = std::filesystem;

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    // The last folder has no colon after it, so npos is cut down to the length. For "/a:/b" the
    // ends are 2 and 5, and start then becomes 6, past the length of 5, which ends the loop.
    const auto end = std::min(dirs.find(':', start), dirs.size());
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so even a zero limit gets one check. The wait can
  // overrun the limit by one poll and the time `ready` takes.
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

SessionProcesses::SessionProcesses(std::string_view prefix) : dir_(prefix, "/tmp") {}

// A vector does not promise the order in which it destroys its elements, so the children are
// popped from the back, the latest started first.
SessionProcesses::~SessionProcesses() {
  while (!children_.empty()) children_.pop_back();
}

void SessionProcesses::addUserFolders() {
  for (const auto* sub : {"home", "share/applications", "config", "cache", "run"}) {
    fs::create_directories(folder() / sub);
  }
  // Programs may refuse a runtime folder that others can enter, so the default permissions are
  // narrowed to the owner.
  fs::permissions(folder() / "run", fs::perms::owner_all);
  for (const auto& [name, sub] : {std::pair{"HOME", "home"},
                                  {"XDG_DATA_HOME", "share"},
                                  {"XDG_CONFIG_HOME", "config"},
                                  {"XDG_CACHE_HOME", "cache"},
                                  {"XDG_RUNTIME_DIR", "run"}}) {
    env_.push_back(std::string(name) + "=" + (folder() / sub).string());
  }
}

pid_t SessionProcesses::start(const std::vector<std::string>& argv, const std::string& name,
                              const std::vector<std::string>& extraEnv, int inheritedFd) {
  testing_support::ChildOptions options;
  options.env = env_;
  // Added to the copy, so these entries reach this program and no later one.
  options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
  options.outputPath = (folder() / (name + ".log")).string();
  options.inheritedFd = inheritedFd;
  children_.push_back(std::make_unique<testing_support::ChildProcess>(argv, options));
  return children_.back()->pid();
}

bool SessionProcesses::running(pid_t pid) {
  for (auto& child : children_) {
    if (child->pid() == pid) return child->running();
  }
  return false;
}

std::string SessionProcesses::startBus(const std::string& name) {
  const auto socket = folder() / name;
  const std::string address = "unix:path=" + socket.string();
  // With --nofork the daemon stays the child that was started, so its pid stays valid for
  // `running` and for the shutdown. The address is only returned: later programs see it when the
  // caller adds it to the environment.
  start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, name);
  if (!waitUntil([&] { return fs::exists(socket); }, std::chrono::seconds(10))) {
    throw std::runtime_error("the bus " + name + " did not start: " + log(name));
  }
  return address;
}

std::string SessionProcesses::log(const std::string& name) const {
  return testing_support::readFile(folder() / (name + ".log"));
}

}  // namespace helper_test
