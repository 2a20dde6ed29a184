// One helper process in line mode, as the host keeps it: requests written to its standard input
// one line each, replies read back in order.
#pragma once

#include <sys/types.h>

#include <boost/json/object.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace helper_test {

class LineHelper {
 public:
  // Starts `program` with exactly `environment`.
  LineHelper(const std::string& program, const std::vector<std::string>& environment);
  // Closes its input, which ends it, and waits for it.
  ~LineHelper();
  LineHelper(const LineHelper&) = delete;
  LineHelper& operator=(const LineHelper&) = delete;

  // The reply to one request, parsed; `seconds` gets the round trip. Throws when the helper
  // stops reading or answers with something other than a JSON object line.
  boost::json::object request(const std::string& cmd, const boost::json::object& args,
                              double& seconds);

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  std::FILE* output_ = nullptr;
};

}  // namespace helper_test
