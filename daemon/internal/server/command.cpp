// POST /command: an agent's tool call, forwarded to an extension through the hub.
#include "daemon/internal/server/capture.h"
#include "daemon/internal/server/command_request.h"
#include "daemon/internal/server/off_thread.h"
#include "daemon/internal/server/request_body.h"
#include "daemon/internal/server/session.h"

namespace server {

namespace {

constexpr const char* kInvalidCommand = "invalid request; expected {action, args, session}";

// The device a tool call goes to: the request's own when registered, else the selection when
// registered, else none (the hub takes the only extension or waits for one).
std::string targetDeviceID(const hub::Hub& hub, const Selection& selection,
                           const std::string& requested) {
  if (!requested.empty() && hub.HasBrowser(requested)) return requested;
  // Read under the selection lock, then asked of the hub without holding it.
  auto chosen = selection.selected();
  if (!chosen.empty() && hub.HasBrowser(chosen)) return chosen;
  return {};
}

}  // namespace

asio::awaitable<std::optional<Response>> Session::handleCommand(const Request& req) {
  if (req.method() != http::verb::post) {
    co_return errorJSON(http::status::method_not_allowed, kPostOnly);
  }
  auto cmd = decodeCommand(req.body());
  if (!cmd) co_return errorJSON(http::status::bad_request, kInvalidCommand);

  auto target = targetDeviceID(ctx_.hub, ctx_.selection, cmd->deviceID);
  // The call is abandoned (its hub wait ends with "context canceled") when the client goes.
  watchDeparture();
  auto result = co_await ctx_.hub.Call(cmd->action, std::move(cmd->args), std::move(cmd->session),
                                       std::move(target));
  if (stopWatching()) co_return std::nullopt;
  if (!result) co_return errorJSON(http::status::ok, result.error().text);

  std::string data = std::move(*result);
  if (cmd->action == "screenshot" || cmd->action == "save_as_pdf") {
    data = co_await offThread(
        ctx_.captureWorker, [&] { return persistCapture(ctx_.cfg, std::move(data), cmd->action); });
  }
  if (data.empty()) data = "null";
  co_return rawJSON(std::move(data));
}

}  // namespace server
