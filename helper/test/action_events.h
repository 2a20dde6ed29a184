// Reading what the action commands sent, from the simulated desktop's event log.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <string_view>
#include <vector>

namespace helper_test {

// The records of one kind ("event", "action", "write"), in order.
inline std::vector<boost::json::object> recordsOf(const std::vector<boost::json::object>& log,
                                                  std::string_view kind) {
  std::vector<boost::json::object> out;
  for (const auto& record : log) {
    if (record.at("kind").as_string() == kind) out.push_back(record);
  }
  return out;
}

// The "type" numbers of input events, in order.
inline std::vector<std::int64_t> eventTypes(const std::vector<boost::json::object>& events) {
  std::vector<std::int64_t> types;
  for (const auto& e : events) types.push_back(e.at("type").to_number<std::int64_t>());
  return types;
}

// Milliseconds between two records of the log.
inline double millisBetween(const boost::json::object& first, const boost::json::object& last) {
  return last.at("t").to_number<double>() - first.at("t").to_number<double>();
}

}  // namespace helper_test
