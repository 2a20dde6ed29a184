#include "helper/protocol/reply.h"

#include <boost/json.hpp>

#include "common/json/json_text.h"
#include "helper/protocol/helper_error.h"

namespace helper {
namespace {

// The envelope's keys are fixed and already in sorted order, so it is written around the
// separately encoded parts instead of being built as an object first.
std::string success(const boost::json::value& id, const boost::json::object& result) {
  auto idText = jsontext::write(id, jsontext::kHelperStyle);
  auto resultText = jsontext::write(result, jsontext::kHelperStyle);
  if (!idText || !resultText) return std::string(kEncodeFailedReply);
  return R"({"id":)" + *idText + R"(,"ok":true,"result":)" + *resultText + "}";
}

std::string failure(const boost::json::value& id, std::string_view code, std::string_view message) {
  auto codeText = jsontext::writeString(code, jsontext::kHelperStyle);
  auto messageText = jsontext::writeString(message, jsontext::kHelperStyle);
  auto idText = jsontext::write(id, jsontext::kHelperStyle);
  if (!codeText || !messageText || !idText) return std::string(kEncodeFailedReply);
  return R"({"code":)" + *codeText + R"(,"error":)" + *messageText + R"(,"id":)" + *idText +
         R"(,"ok":false})";
}

}  // namespace

std::string handle(const Dispatch& dispatch, const boost::json::value& id, std::string_view cmd,
                   const Args& args) {
  try {
    return success(id, dispatch(cmd, args));
  } catch (const HelperError& e) {
    return failure(id, e.code, e.message);
  } catch (const std::exception& e) {
    // Platform services report failures with their own description.
    return failure(id, "error", e.what());
  } catch (...) {
    return failure(id, "error", "unknown error");
  }
}

std::string badRequestReply() {
  return failure(nullptr, "bad_request", "malformed request");
}

}  // namespace helper
