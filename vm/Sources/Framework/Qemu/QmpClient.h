// A client of QEMU's machine protocol (QMP) over a connected stream socket. A reader thread of
// its own takes every message: replies go to the one command in flight, events to a handler.
// When QEMU closes the socket (it exits), the thread reaps the process and reports its end.
#pragma once

#include <sys/types.h>

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vz::qemu {

class QmpClient {
 public:
  using EventHandler =
      std::function<void(const std::string& event, const boost::json::object& data)>;
  // The wait status of the process, and the last lines QEMU wrote to its error output.
  using ExitHandler = std::function<void(int status, const std::string& messages)>;

  // Takes ownership of `fd`; starts the reader thread, which reaps `pid` at the end of the
  // stream and then calls `onExit`; `errorLog` is the file holding QEMU's error output.
  QmpClient(int fd, pid_t pid, std::string errorLog, EventHandler onEvent, ExitHandler onExit);
  // Closes the connection; the reader thread finishes on its own.
  ~QmpClient();
  QmpClient(const QmpClient&) = delete;
  QmpClient& operator=(const QmpClient&) = delete;

  // Runs one command and returns its "return" value; throws vz::Error with QEMU's description
  // when the command fails, or when QEMU has gone or does not answer within `timeout`.
  boost::json::value execute(const std::string& command, boost::json::object arguments = {},
                             std::chrono::seconds timeout = std::chrono::seconds(30));

  // The last lines of QEMU's error output, for messages.
  static std::string tailOfLog(const std::string& path);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vz::qemu
