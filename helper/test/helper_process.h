// Runs of the built helper (HELPER_PATH, a definition of the test's target) as a process, one
// command each, in a session's environment.
#pragma once

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "common/testing/subprocess.h"

namespace helper_test {

inline testing_support::ProcessResult runHelper(const std::vector<std::string>& env,
                                                const std::string& cmd,
                                                const boost::json::object& args = {}) {
  return testing_support::runProcess(
      {HELPER_PATH, cmd, boost::json::serialize(args)},
      {.input = {}, .env = env, .timeout = std::chrono::seconds(60)});
}

// The reply's "result"; fails the test when the reply is not a successful JSON object.
inline boost::json::object helperResult(const std::vector<std::string>& env, const std::string& cmd,
                                        const boost::json::object& args = {}) {
  auto ran = runHelper(env, cmd, args);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  boost::system::error_code error;
  auto value = boost::json::parse(ran.out, error);
  if (error || !value.is_object() || !value.as_object().if_contains("result")) {
    ADD_FAILURE() << cmd << " did not succeed: " << ran.out << ran.err;
    return {};
  }
  return value.as_object().at("result").as_object();
}

}  // namespace helper_test
