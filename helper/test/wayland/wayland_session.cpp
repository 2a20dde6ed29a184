/*
 * Runs single helper commands in the session's environment, which ties them to its compositor: run
 * returns the process result as it is, result the reply's object.
 */
#include "helper/test/wayland/wayland_session.h"

#include "helper/test/helper_process.h"

namespace helper_test {

testing_support::ProcessResult WaylandSession::run(const std::string& cmd,
                                                   const boost::json::object& args) const {
  return runHelper(environment(), cmd, args);
}

boost::json::object WaylandSession::result(const std::string& cmd,
                                           const boost::json::object& args) const {
  return helperResult(environment(), cmd, args);
}

}  // namespace helper_test
