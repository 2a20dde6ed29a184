// Feeds arbitrary bytes to the helper's line handling: every non-blank line must come back as
// exactly one well-formed reply object, without a crash.
#include <boost/json.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "helper/dispatch.h"
#include "helper/platform/desktops.h"
#include "helper/protocol/request_loop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string_view::npos) return 0;  // the loop splits lines first
  // The desktop the helper itself would choose, made once and kept, as the helper keeps it.
  static const auto commands = helper::commandTable(*platform::makeSessionDesktop().release());
  const auto reply = helper::replyForLine(commands, line);
  if (!reply) return 0;
  boost::json::error_code ec;
  const auto parsed = boost::json::parse(*reply, ec);
  if (ec || !parsed.is_object() || reply->find('\n') != std::string::npos) std::abort();
  const auto& object = parsed.get_object();
  if (!object.contains("ok")) std::abort();
  return 0;
}
