// Feeds arbitrary bytes to the decoding of the /command and /select bodies: no crash, and a body
// that is one whole JSON value decodes to exactly what Boost.JSON parses from it.
#include <boost/json/parse.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "daemon/internal/server/command_request.h"
#include "daemon/internal/server/request_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto body = server::decodeBody(text);
  boost::json::error_code ec;
  const auto whole = boost::json::parse(text, ec);
  if (!ec) {
    const bool object = whole.is_object() || whole.is_null();
    if (body.has_value() != object) std::abort();
    if (whole.is_object() && *body != whole.get_object()) std::abort();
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
