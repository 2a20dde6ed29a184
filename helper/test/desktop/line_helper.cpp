/*
 * Talks to a child process over two pipes, one for its input and one for its output. The
 * constructor starts it, each request writes one JSON line and blocks until one line comes back,
 * and the destructor ends it by closing its input.
 */
#include "helper/test/desktop/line_helper.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <stdexcept>

namespace helper_test {

LineHelper::LineHelper(const std::string& program, const std::vector<std::string>& environment) {
  int in[2], out[2];
  // Close-on-exec: a second helper must not hold the first one's input open.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Built before the fork, so the child only has to rearrange descriptors and exec. The pointers
  // borrow the strings of `environment`.
  std::vector<char*> env;
  for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execve(program.c_str(), argv, env.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = ::fdopen(out[0], "r");
}

LineHelper::~LineHelper() {
  ::close(input_);
  // Closed before the wait, so a child still writing cannot block forever on a full pipe.
  std::fclose(output_);
  ::waitpid(pid_, nullptr, 0);
}

boost::json::object LineHelper::request(const std::string& cmd, const boost::json::object& args,
                                        double& seconds) {
  const std::string line =
      boost::json::serialize(boost::json::object{{"id", 1}, {"cmd", cmd}, {"args", args}}) + "\n";
  const auto start = std::chrono::steady_clock::now();
  if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("the helper stopped reading");
  }
  std::string reply;
  // End of file also ends the loop; the empty or partial reply then normally fails to parse and
  // throws below.
  for (int c; (c = std::fgetc(output_)) != EOF && c != '\n';) reply += static_cast<char>(c);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  boost::system::error_code error;
  auto value = boost::json::parse(reply, error);
  // A reply with "ok" false is still an object and is returned for the caller to judge.
  if (error || !value.is_object()) throw std::runtime_error(cmd + ": no reply object: " + reply);
  return value.as_object();
}

}  // namespace helper_test
