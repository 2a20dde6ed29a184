// The velto-tabrelay command line as a process, where no real daemon is needed: usage, version,
// logs, install-skill, the port option, and status/stop/start against a stand-in daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/files.h"
#include "common/testing/subprocess.h"
#include "common/testing/temp_dir.h"
#include "daemon/test/fake_daemon.h"

namespace {

namespace fs = std::filesystem;
using daemon_test::FakeDaemon;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Compared with the whole of stderr, so it must change together with the program's usage text.
constexpr char kUsageLine[] =
    "velto-tabrelay <start|stop|restart|status|logs|install-skill|mcp|version> [--port N]\n";
// Follows the error line when an option cannot be parsed, and stands alone for -h and -help.
constexpr char kFlagUsage[] = "Usage of tabrelay:\n  -port int\n    \tport to listen on\n";
constexpr char kNotRunning[] = "{\"running\": false}\n";
constexpr char kStopped[] = "velto Tabrelay daemon stopped\n";

// GoogleTest builds a new fixture for each test, so files written under one test's home are not
// seen by another.
class Cli : public ::testing::Test {
 protected:
  // Runs the executable with a temporary home and, unless given, a default port nothing
  // listens on, so that no daemon of the machine is ever reached.
  ProcessResult run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    // Tests pass only what follows the program name.
    args.insert(args.begin(), TABRELAY_PATH);
    testing_support::ProcessOptions options;
    options.env = env;
    for (std::string fallback :
         {"HOME=" + home.str(), "VELTO_TABRELAY_PORT=" + std::to_string(idlePort)}) {
      // Keeps the '=' in the name: "HOME=/tmp/x" gives "HOME=", so a given variable such as
      // "HOMEPAGE=..." does not count as HOME.
      const auto name = fallback.substr(0, fallback.find('=') + 1);
      bool given = false;
      for (const auto& e : env) given |= e.starts_with(name);
      // A fallback is added only when the test gave no value of its own, so no variable is passed
      // twice with different values.
      if (!given) options.env.push_back(fallback);
    }
    // Bounds a command that hangs, which would otherwise block the whole test run.
    options.timeout = std::chrono::seconds(20);
    return testing_support::runProcess(args, options);
  }

  // The fixture names this folder but does not create it, so tests can check that a command left
  // it absent.
  fs::path installDir() const { return home.path() / ".velto-tabrelay"; }
  fs::path logFile() const { return installDir() / "logs/tabrelay.log"; }
  fs::path prevLogFile() const { return installDir() / "logs/tabrelay.log.prev"; }
  fs::path pidFile() const { return installDir() / "velto-tabrelay.pid"; }

  TempDir home;
  // Chosen once per fixture, so all runs inside one test share the same default port.
  const int idlePort = daemon_test::freePort();
};

// Commands are matched exactly and with case, so "Start" is unknown, and an empty argument counts
// the same as none. Usage goes to stderr and stdout stays empty.
TEST_F(Cli, UnknownOrMissingCommandPrintsUsageAndExits2) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"help"}, {"-h"}, {"--help"}, {"Start"}, {"start-daemon"}, {""}}) {
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.err, kUsageLine);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Cli, VersionInEveryForm) {
  for (const char* form : {"version", "-v", "--version"}) {
    // "x" is no valid port, yet stderr stays empty: the version command does not parse the options
    // after it.
    const auto r = run({form, "--port", "x"});
    EXPECT_EQ(r.exitCode, 0) << form;
    EXPECT_EQ(r.out, "0.1.2\n") << form;
    EXPECT_EQ(r.err, "") << form;
  }
}

// The numbered lines "first+1" .. "last", each ending in a newline.
std::string numberedLines(int first, int last) {
  std::string text;
  for (int i = first + 1; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST_F(Cli, LogsPrintsTheTailOfTheChosenLog) {
  writeFile(logFile(), numberedLines(0, 150) + "\n\n");
  // Only 20 lines, so that output from the previous log cannot be mistaken for the current one's.
  writeFile(prevLogFile(), numberedLines(0, 20));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Without a usable -n the tail is 100 lines, here 51 to 150. "+3" reads as 3, the last of
  // several -n wins, and a count above the file's length gives the whole file. A -n with nothing
  // after it is ignored. Zero and negative counts select no lines, yet the closing newline is
  // still printed.
  const std::vector<Case> cases = {
      {{"logs"}, numberedLines(50, 150)},
      {{"logs", "-n", "5"}, numberedLines(145, 150)},
      {{"logs", "-n", "5", "--prev"}, numberedLines(15, 20)},
      {{"logs", "--prev", "-n", "+3"}, numberedLines(17, 20)},
      {{"logs", "--prev", "-n", "1000"}, numberedLines(0, 20)},
      {{"logs", "-n", "x"}, numberedLines(50, 150)},       // "x" is consumed and ignored
      {{"logs", "-n", "--prev"}, numberedLines(50, 150)},  // so is "--prev" after -n
      {{"logs", "-f"}, numberedLines(50, 150)},
      {{"logs", "--port", "5", "-n"}, numberedLines(50, 150)},
      {{"logs", "-n", "3", "-n", "2"}, numberedLines(148, 150)},
      {{"logs", "-n", "0"}, "\n"},
      {{"logs", "-n", "-4"}, "\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Cli, LogsKeepsEmptyLinesInsideTheTail) {
  // The last two lines are the empty one and "b". Only newlines at the end of the file are
  // dropped, so the inner empty line counts.
  writeFile(logFile(), "a\n\nb\n");
  EXPECT_EQ(run({"logs", "-n", "2"}).out, "\nb\n");
  writeFile(logFile(), "");
  // An existing but empty log prints a lone newline, unlike a missing log, which prints nothing on
  // stdout.
  EXPECT_EQ(run({"logs"}).out, "\n");
}

// A missing log is no failure: the exit code stays 0 and the path looked at goes to stderr, so
// piped output stays empty.
TEST_F(Cli, LogsWithoutAFileSaysWhereItLooked) {
  for (const auto& [args, path] : std::vector<std::pair<std::vector<std::string>, fs::path>>{
           {{"logs"}, logFile()}, {{"logs", "--prev"}, prevLogFile()}}) {
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "no logs at " + path.string() + "\n");
  }
}

TEST_F(Cli, InstallSkillReportsEachFolderOrNone) {
  auto r = run({"install-skill"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "no agent runtimes detected; nothing installed\n");
  // With no runtime found, the command must not even create the install folder.
  EXPECT_FALSE(fs::exists(installDir()));

  // An existing .cursor or .claude folder in the home is what makes a runtime count as detected.
  // They are created in the reverse of the order expected in the report, so the report cannot
  // depend on creation order.
  fs::create_directories(home.path() / ".cursor");
  fs::create_directories(home.path() / ".claude");
  r = run({"install-skill", "--port", "1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "installed velto-tabrelay skill into:\n  " +
                       (home.path() / ".claude/skills/velto-tabrelay").string() + "\n  " +
                       (home.path() / ".cursor/skills/velto-tabrelay").string() + "\n");
  EXPECT_EQ(r.err, "");
  const auto skill = readFile(home.path() / ".claude/skills/velto-tabrelay/SKILL.md");
  EXPECT_TRUE(skill.starts_with("---\nname: velto-tabrelay\n"));
  // Both runtimes get the same skill text, and the files under references come along with it.
  EXPECT_EQ(readFile(home.path() / ".cursor/skills/velto-tabrelay/SKILL.md"), skill);
  EXPECT_TRUE(fs::exists(home.path() / ".cursor/skills/velto-tabrelay/references/operations.md"));
}

// Nothing listens on the default port here. The exit code is still 0, so a script has to read the
// output to tell the two states apart.
TEST_F(Cli, StatusWithoutDaemon) {
  const auto r = run({"status"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kNotRunning);
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, StatusPrintsTheReplyIndentedWithSortedKeys) {
  FakeDaemon daemon(
      R"({"version":"0.1.2","running":true,"port":17680,"browsers":[],"uptime_seconds":12,)"
      R"("big":1e21,"small":0.000001,"frac":2.50,"html":"<a&b>","nested":{"z":[1,{}],"a":null}})");
  const auto r = run({"status", "--port", std::to_string(daemon.port())});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "{\n"
            "  \"big\": 1e+21,\n"
            "  \"browsers\": [],\n"
            "  \"frac\": 2.5,\n"
            "  \"html\": \"\\u003ca\\u0026b\\u003e\",\n"
            "  \"nested\": {\n"
            "    \"a\": null,\n"
            "    \"z\": [\n"
            "      1,\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  \"port\": 17680,\n"
            "  \"running\": true,\n"
            "  \"small\": 0.000001,\n"
            "  \"uptime_seconds\": 12,\n"
            "  \"version\": \"0.1.2\"\n"
            "}\n");
  const auto requests = daemon.requests();
  // One status command makes exactly one request; a second probe would show up here.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("GET /status HTTP/1.1\r\n")) << requests[0];
  // The Host header must carry the port as well as the address.
  EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1:" + std::to_string(daemon.port()) + "\r\n"),
            std::string::npos);
}

// A server that answers is not enough. An array, a string, an empty body, text after the object
// and non-JSON all read as not running, so an unrelated server on the port is not reported as the
// daemon.
TEST_F(Cli, StatusCountsOnlyAJsonObjectAsRunning) {
  for (const char* body : {"[1]", "\"up\"", "", "{\"a\":1} x", "<html>"}) {
    FakeDaemon daemon(body);
    EXPECT_EQ(run({"status", "--port", std::to_string(daemon.port())}).out, kNotRunning) << body;
  }
}

// What the port option accepts, seen through status reaching the stand-in daemon or not.
TEST_F(Cli, PortOptionSyntax) {
  FakeDaemon daemon(R"({"running":true})");
  const std::string port = std::to_string(daemon.port());
  char hex[16];
  // The option also takes hexadecimal: port 17680 would be passed as 0x4510. The longest text,
  // "0xffff", fits the buffer easily.
  std::snprintf(hex, sizeof hex, "0x%x", daemon.port());
  const std::string reached = "{\n  \"running\": true\n}\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--port", port}, reached, ""},
      {{"-port", port}, reached, ""},
      {{"--port=" + port}, reached, ""},
      {{"-port=" + port}, reached, ""},
      {{"--port", hex}, reached, ""},
      {{"--port", "1", "--port", port}, reached, ""},
      {{"--port", port, "extra", "--port", "1"}, reached, ""},  // parsing stops at "extra"
      {{"extra", "--port", port}, kNotRunning, ""},
      {{"--", "--port", port}, kNotRunning, ""},
      {{"--port", "0"}, kNotRunning, ""},  // 0 means "not given"
      {{"--port", port, "--bogus"},
       reached,
       "flag provided but not defined: -bogus\n" + std::string(kFlagUsage)},
      {{"--port", port, "-h"}, reached, kFlagUsage},
      {{"--port", port, "-help"}, reached, kFlagUsage},
      {{"--port", port, "--port", "x1"},
       reached,
       "invalid value \"x1\" for flag -port: parse error\n" + std::string(kFlagUsage)},
      {{"--port=" + port, "--port=1_0_"},
       reached,
       "invalid value \"1_0_\" for flag -port: parse error\n" + std::string(kFlagUsage)},
      {{"--port", port, "--port", "99999999999999999999"},
       reached,
       "invalid value \"99999999999999999999\" for flag -port: value out of range\n" +
           std::string(kFlagUsage)},
      {{"--port", port, "--port"},
       reached,
       "flag needs an argument: -port\n" + std::string(kFlagUsage)},
      {{"--port", port, "---port", "1"},
       reached,
       "bad flag syntax: ---port\n" + std::string(kFlagUsage)},
      {{"--port", port, "-=1"}, reached, "bad flag syntax: -=1\n" + std::string(kFlagUsage)},
      {{"--port=\t\"\xff"},
       kNotRunning,
       "invalid value \"\\t\\\"\\xff\" for flag -port: parse error\n" + std::string(kFlagUsage)},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    // The cases list only the options, so the command goes in front here.
    args.insert(args.begin(), "status");
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
  }
}

TEST_F(Cli, PortComesFromTheEnvironmentWhenNotGiven) {
  FakeDaemon daemon(R"({"running":true})");
  const auto r = run({"status"}, {"VELTO_TABRELAY_PORT=" + std::to_string(daemon.port())});
  EXPECT_EQ(r.out, "{\n  \"running\": true\n}\n");
}

// Stopping when nothing runs counts as success and prints the same line as a real stop.
TEST_F(Cli, StopWithNothingRunning) {
  auto r = run({"stop"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kStopped);
  EXPECT_EQ(r.err, "");
  // A pid file that does not hold a pid is removed all the same.
  writeFile(pidFile(), "not a pid");
  r = run({"stop"});
  EXPECT_EQ(r.out, kStopped);
  EXPECT_FALSE(fs::exists(pidFile()));
}

// stop first asks for the status and only then posts the shutdown, so the order of the two
// recorded requests matters. The POST has no body but still states a length of 0.
TEST_F(Cli, StopAsksARunningDaemonToShutDown) {
  FakeDaemon daemon(R"({"running":true})");
  const auto r = run({"stop", "--port", std::to_string(daemon.port())});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kStopped);
  const auto requests = daemon.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("GET /status HTTP/1.1\r\n"));
  EXPECT_TRUE(requests[1].starts_with("POST /shutdown HTTP/1.1\r\n")) << requests[1];
  EXPECT_NE(requests[1].find("\r\nContent-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(requests[1].find("\r\nContent-Length: 0\r\n"), std::string::npos);
}

// A pid file outlives its daemon, and its number may be reused: stop must not signal a process
// that is not this program's daemon.
TEST_F(Cli, StopLeavesAnUnrelatedProcessAlone) {
  const pid_t other = fork();
  // Must end the test when fork fails: `other` would be -1, and the kill below would then signal
  // every process this user may signal.
  ASSERT_GE(other, 0);
  if (other == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    // Reached only when execl fails. The child must leave at once, or it would go on running the
    // tests as a second copy.
    _exit(127);
  }
  // The file names a live process, so only a check of what that process is can keep stop from
  // signalling it.
  writeFile(pidFile(), std::to_string(other) + "\n");
  const auto r = run({"stop"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kStopped);
  EXPECT_FALSE(fs::exists(pidFile()));
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has ended. The
  // child sleeps for 30 seconds and run() gives up after 20, so it should not have ended by
  // itself.
  EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "the unrelated process was ended";
  // Ends the sleeper now, and the blocking wait that follows reaps it so that no zombie stays
  // behind.
  kill(other, SIGKILL);
  waitpid(other, &status, 0);
}

// start reports the version from the reply whatever its type. A missing or null version prints as
// <nil>, 1000000 as 1e+06, a list in brackets with spaces, and an object as map[...] with its keys
// sorted.
TEST_F(Cli, StartLeavesAnAnsweringDaemonAlone) {
  struct Case {
    std::string body;
    std::string version;
  };
  for (const auto& c : std::vector<Case>{{R"({"version":"0.1.2"})", "0.1.2"},
                                         {R"({"running":true})", "<nil>"},
                                         {R"({"version":null})", "<nil>"},
                                         {R"({"version":1000000})", "1e+06"},
                                         {R"({"version":12.5})", "12.5"},
                                         {R"({"version":[1,"a",true]})", "[1 a true]"},
                                         {R"({"version":{"b":1,"a":"x"}})", "map[a:x b:1]"}}) {
    FakeDaemon daemon(c.body);
    const std::string port = std::to_string(daemon.port());
    const auto r = run({"start", "--port", port});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "velto Tabrelay already running (version " + c.version +
                         ") on http://127.0.0.1:" + port + "\n");
    EXPECT_EQ(r.err, "");
    // Only the status request was made; start sent nothing more to the daemon it found.
    EXPECT_EQ(daemon.requests().size(), 1u);
  }
  // Checked after all the cases, which share one home, so none of them may have created the
  // folder.
  EXPECT_FALSE(fs::exists(installDir())) << "nothing is created or rotated";
}

TEST_F(Cli, StartFailsWhenTheLogFolderCannotBeCreated) {
  // A plain file in the folder's place makes the creation fail even for root, which a test based
  // on permissions would not.
  writeFile(installDir(), "a file where the folder should be");
  const auto r = run({"start"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // Only the prefix and the final newline are compared, since the reason between them comes from
  // the system.
  EXPECT_TRUE(r.err.starts_with("cannot create install dir: ")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n"));
}

}  // namespace
