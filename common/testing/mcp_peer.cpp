/*
 * Starts a server with its standard input and output on two pipes and exchanges one JSON object
 * per line with it. Bytes read past a newline stay in buffer_ for the next receive, and the
 * destructor ends the server by closing the pipes.
 */
#include "common/testing/mcp_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <map>
#include <stdexcept>

#include "common/posix/write_all.h"

extern char** environ;

namespace testing_support {

McpPeer::McpPeer(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    merged[text.substr(0, text.find('='))] = text;
  }
  for (const auto& text : env) merged[text.substr(0, text.find('='))] = text;
  // All strings are in place before any pointer is taken, because a growing vector may move them
  // and leave envp dangling.
  std::vector<std::string> entries;
  for (auto& [name, text] : merged) entries.push_back(text);
  std::vector<char*> envp;
  for (auto& text : entries) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  int in[2], out[2];
  // Close-on-exec keeps the child from inheriting the parent's pipe ends; with its own copy of the
  // input's write end it would never see end of input. The copies dup2 makes on descriptors 0 and
  // 1 stay open.
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  const int failed = ::posix_spawnp(&pid_, argp[0], &files, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  ::close(in[0]);
  ::close(out[1]);
  toServer_ = in[1];
  fromServer_ = out[0];
  if (failed != 0) {
    ::close(toServer_);
    ::close(fromServer_);
    throw std::runtime_error("cannot start " + args[0]);
  }
}

// The pipes must be closed before waiting: a server that runs until its input ends would otherwise
// never exit, and waitpid would block for good.
McpPeer::~McpPeer() {
  ::close(toServer_);
  ::close(fromServer_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

void McpPeer::send(const boost::json::object& message) {
  if (!posix::writeAll(toServer_, boost::json::serialize(message) + "\n")) {
    throw std::runtime_error("the server no longer reads its input");
  }
}

// One deadline covers the whole call, so a server that trickles bytes without a newline cannot
// extend the wait.
boost::json::object McpPeer::receive() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // Looks in the buffer before polling, since one read may have brought several lines and no
    // further bytes need follow.
    if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
      auto line = boost::json::parse(std::string_view(buffer_).substr(0, newline));
      buffer_.erase(0, newline + 1);
      return line.as_object();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fromServer_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      throw std::runtime_error("no line from the server");
    }
    char chunk[65536];
    const auto n = ::read(fromServer_, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("the server closed its output");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

// Returns the next line whatever its id, so earlier responses must have been received before this
// is called.
boost::json::object McpPeer::request(int id, const std::string& method,
                                     const boost::json::object& params) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  return receive();
}

}  // namespace testing_support
