// `velto-cu-helper mcp` on a real X11 desktop: an MCP client reads the probe's window with
// ax_summary and presses its button with click, in the background (the pointer stays put).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/posix/write_all.h"
#include "helper/test/desktop/desktop_test.h"

extern char** environ;

namespace {

using boost::json::object;
using helper_test::DesktopSession;

using McpDesktopTest = helper_test::DesktopTest;

// `velto-cu-helper mcp` with pipes on its standard input and output, in the session.
class McpPeer {
 public:
  explicit McpPeer(const std::vector<std::string>& sessionEnv) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text(*entry);
      merged[text.substr(0, text.find('='))] = text;
    }
    for (const auto& text : sessionEnv) merged[text.substr(0, text.find('='))] = text;
    std::vector<std::string> env;
    for (auto& [name, text] : merged) env.push_back(text);
    std::vector<char*> envp;
    for (auto& text : env) envp.push_back(text.data());
    envp.push_back(nullptr);

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    std::string program = HELPER_PATH, mode = "mcp";
    char* argv[] = {program.data(), mode.data(), nullptr};
    const int failed = ::posix_spawn(&pid_, HELPER_PATH, &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    ::close(in[0]);
    ::close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    if (failed != 0) throw std::runtime_error("cannot start " + program);
  }

  ~McpPeer() {
    ::close(toServer_);  // end of input ends the server
    ::close(fromServer_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // Sends a request and returns its response's result; fails the test on an error response.
  object request(int id, const std::string& method, const object& params) {
    send(object{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    auto response = boost::json::parse(readLine()).as_object();
    EXPECT_EQ(response.at("id"), id) << response;
    if (!response.contains("result")) {
      ADD_FAILURE() << method << ": " << response;
      return {};
    }
    return response.at("result").as_object();
  }

  void send(const object& message) {
    ASSERT_TRUE(posix::writeAll(toServer_, boost::json::serialize(message) + "\n"));
  }

  // A tool's reply (its text content), which must not be an error.
  object call(int id, const std::string& tool, const object& arguments) {
    auto result = request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
    EXPECT_EQ(result.at("isError"), false) << tool << ": " << result;
    const auto& content = result.at("content").as_array();
    return boost::json::parse(content.back().at("text").as_string()).as_object();
  }

 private:
  std::string readLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{fromServer_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        throw std::runtime_error("no response from the server");
      }
      char chunk[65536];
      const auto n = ::read(fromServer_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the server closed its output");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int toServer_ = -1;
  int fromServer_ = -1;
  std::string buffer_;
};

TEST_F(McpDesktopTest, SummaryThenAClickInTheBackground) {
  const auto pointer = result("cursor_position");
  McpPeer peer(session().environment());
  auto initialized = peer.request(1, "initialize", {{"protocolVersion", "2025-06-18"}});
  EXPECT_EQ(initialized.at("serverInfo").at("name"), "velto-cu-helper");
  peer.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});

  auto summary = peer.call(2, "ax_summary", {{"bundleId", DesktopSession::kProbeBundleId}});
  object button;
  for (const auto& element : summary.at("elements").as_array()) {
    if (element.at("role") == "AXButton" && element.at("title") == "Press Me") {
      button = element.as_object();
    }
  }
  ASSERT_FALSE(button.empty()) << summary;
  const auto& frame = button.at("frame_px").as_array();
  const std::int64_t x = frame[0].as_int64() + frame[2].as_int64() / 2;
  const std::int64_t y = frame[1].as_int64() + frame[3].as_int64() / 2;

  auto clicked =
      peer.call(3, "click", {{"bundleId", DesktopSession::kProbeBundleId}, {"x", x}, {"y", y}});
  EXPECT_EQ(clicked.at("path"), "ax") << clicked;
  EXPECT_EQ(clicked.at("title"), "Press Me");
  EXPECT_TRUE(session().waitForProbeEvent(
      [](const object& e) { return e.at("event") == "button" && e.at("label") == "Press Me"; }));
  EXPECT_EQ(result("cursor_position"), pointer) << "the pointer moved";
}

}  // namespace
