#include "daemon/internal/server/command_request.h"

#include "daemon/internal/server/request_body.h"

namespace server {

std::optional<CommandRequest> decodeCommand(std::string_view text) {
  auto body = decodeBody(text);
  if (!body) return std::nullopt;
  auto action = stringField(*body, "action");
  auto session = stringField(*body, "session");
  auto deviceID = stringField(*body, "deviceId");
  if (!action || action->empty() || !session || !deviceID) return std::nullopt;
  CommandRequest cmd{std::move(*action), {}, std::move(*session), std::move(*deviceID)};
  if (auto* args = body->if_contains("args"); args && !args->is_null()) {
    if (!args->is_object()) return std::nullopt;
    cmd.args = std::move(args->as_object());
  }
  return cmd;
}

}  // namespace server
