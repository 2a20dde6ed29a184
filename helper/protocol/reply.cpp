#include "helper/protocol/reply.h"

#include "common/json/json_text.h"
#include "helper/protocol/dispatch.h"
#include "helper/protocol/helper_error.h"

#include <boost/json.hpp>

namespace helper {
namespace {

std::string encode(const boost::json::object& reply) {
  auto text = jsontext::write(reply, jsontext::kHelperStyle);
  return text ? std::move(*text) : std::string(kEncodeFailedReply);
}

boost::json::object failure(const boost::json::value& id, std::string_view code,
                            std::string_view message) {
  return {{"code", code}, {"error", message}, {"id", id}, {"ok", false}};
}

}  // namespace

std::string handle(const boost::json::value& id, std::string_view cmd, const Args& args) {
  try {
    return encode({{"id", id}, {"ok", true}, {"result", dispatch(cmd, args)}});
  } catch (const HelperError& e) {
    return encode(failure(id, e.code, e.message));
  } catch (const std::exception& e) {
    // Platform services report failures with their own description.
    return encode(failure(id, "error", e.what()));
  } catch (...) {
    return encode(failure(id, "error", "unknown error"));
  }
}

std::string badRequestReply() { return encode(failure(nullptr, "bad_request", "malformed request")); }

}  // namespace helper
