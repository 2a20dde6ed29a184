/*
 * Asks the daemon over HTTP for its state or its end, both through requestDaemon. A status reply
 * is parsed, checked to be an object and has its numbers unified before the probe counts as
 * running.
 */
#include "daemon/cli/probe.h"

#include <boost/json/parse.hpp>

#include "daemon/cli/daemon_request.h"

namespace cli {
namespace {

namespace http = boost::beast::http;

constexpr std::chrono::milliseconds kProbeLimit{800};

// The reply as a generic decoder holds it: every number a double.
void numbersToDoubles(boost::json::value& value) {
  // Converts in place and recurses into containers; strings, booleans, nulls and existing doubles
  // stay as they are. Readers of the status then meet a single number kind, at the price of
  // rounding integers beyond 2^53.
  switch (value.kind()) {
    case boost::json::kind::int64:
      value = static_cast<double>(value.get_int64());
      break;
    case boost::json::kind::uint64:
      value = static_cast<double>(value.get_uint64());
      break;
    case boost::json::kind::array:
      for (auto& item : value.get_array()) numbersToDoubles(item);
      break;
    case boost::json::kind::object:
      for (auto& member : value.get_object()) numbersToDoubles(member.value());
      break;
    default:
      break;
  }
}

}  // namespace

StatusProbe probeStatus(const config::Config& cfg) {
  StatusProbe probe;
  const auto body = requestDaemon(cfg, http::verb::get, "/status", {}, kProbeLimit).body;
  if (!body) return probe;
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;  // the writer replaces invalid bytes when printing
  boost::system::error_code ec;
  auto value = boost::json::parse(*body, ec, {}, options);
  // A reply that is not a JSON object counts as no running daemon, with status left empty.
  if (ec || !value.is_object()) return probe;
  numbersToDoubles(value);
  probe.status = std::move(value.get_object());
  probe.running = true;
  return probe;
}

void requestShutdown(const config::Config& cfg) {
  requestDaemon(cfg, http::verb::post, "/shutdown", {}, std::nullopt);
}

}  // namespace cli
