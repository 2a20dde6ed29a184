// Feeds arbitrary bytes to the decoding of the /command and /select bodies: no crash, and a body
// that is one whole JSON value, its numbers within the range of a double, decodes to exactly what
// Boost.JSON parses from it.
#include <boost/json/parse.hpp>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "daemon/internal/server/command_request.h"
#include "daemon/internal/server/request_body.h"

namespace {

// Whether every number is finite: Boost.JSON reads one beyond the range of a double as an
// infinity (zero with such an exponent as NaN), and the decoding refuses those.
bool finite(const boost::json::value& value) {
  if (value.is_double()) return std::isfinite(value.get_double());
  if (value.is_array()) {
    for (const auto& element : value.get_array()) {
      if (!finite(element)) return false;
    }
  }
  if (value.is_object()) {
    for (const auto& member : value.get_object()) {
      if (!finite(member.value())) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto body = server::decodeBody(text);
  boost::json::error_code ec;
  const auto whole = boost::json::parse(text, ec);
  if (!ec) {
    const bool object = (whole.is_object() || whole.is_null()) && finite(whole);
    if (body.has_value() != object) std::abort();
    if (whole.is_object() && object && *body != whole.get_object()) std::abort();
    if (whole.is_null() && !body->empty()) std::abort();
  }

  // /select reads deviceId alone.
  if (body) server::stringField(*body, "deviceId");

  const auto command = server::decodeCommand(text);
  if (command.has_value() && !body.has_value()) std::abort();
  if (command) {
    if (command->action.empty()) std::abort();
    const auto* args = body->if_contains("args");
    const bool argsMatch = args == nullptr || args->is_null() ? command->args.empty()
                                                              : command->args == args->as_object();
    if (!argsMatch || server::stringField(*body, "action") != command->action) std::abort();
  }
  return 0;
}
