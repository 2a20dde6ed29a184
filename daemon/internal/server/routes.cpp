// The route table (exact paths; everything else is "404 page not found") and the handlers of
// the small routes: /status, /browsers, /select and /shutdown.
#include <boost/json/array.hpp>
#include <chrono>

#include "daemon/internal/server/request_body.h"
#include "daemon/internal/server/session.h"

namespace server {

namespace {

constexpr const char* kExpectedDeviceID = "expected {deviceId}";
constexpr const char* kSelectNotConnected =
    "that browser is not connected; call /browsers (list_connected_browsers) for the current "
    "list";

// The registered extensions as the JSON list the routes reply with.
boost::json::array browserList(const hub::Hub& hub) {
  boost::json::array list;
  for (const auto& info : hub.Browsers()) list.push_back(info.toJSON());
  return list;
}

}  // namespace

asio::awaitable<std::optional<Response>> Session::route(const Request& req, std::string_view path) {
  if (path == "/command") co_return co_await handleCommand(req);
  if (path == "/status") co_return handleStatus();
  if (path == "/browsers") co_return handleBrowsers();
  if (path == "/select") co_return handleSelect(req);
  if (path == "/shutdown") co_return handleShutdown();
  co_return notFound();
}

Response Session::handleStatus() {
  const auto& hub = ctx_.hub;
  boost::json::object status;
  status["running"] = true;
  // Port 0 (tests) binds a free port; the status names the one actually bound.
  status["port"] = ctx_.cfg.Port != 0 ? ctx_.cfg.Port : ctx_.port;
  status["version"] = ctx_.version;
  status["extension_connected"] = hub.Connected();
  status["extension_id"] = hub.ExtID();
  status["extension_version"] = hub.ExtVersion();
  status["browser_count"] = hub.Count();
  status["browsers"] = browserList(hub);
  status["selected_device_id"] = ctx_.selection.selected();
  status["uptime_seconds"] = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - ctx_.started)
                                 .count();
  return writeJSON(http::status::ok, status);
}

Response Session::handleBrowsers() {
  return writeJSON(http::status::ok, boost::json::object{
                                         {"browsers", browserList(ctx_.hub)},
                                         {"selected_device_id", ctx_.selection.selected()},
                                     });
}

Response Session::handleSelect(const Request& req) {
  if (req.method() != http::verb::post)
    return errorJSON(http::status::method_not_allowed, kPostOnly);
  const auto body = decodeBody(req.body());
  const auto deviceID = body ? stringField(*body, "deviceId") : std::nullopt;
  if (!deviceID || deviceID->empty()) {
    return errorJSON(http::status::bad_request, kExpectedDeviceID);
  }
  if (!ctx_.hub.HasBrowser(*deviceID)) {
    return writeJSON(http::status::ok, boost::json::object{
                                           {"error", kSelectNotConnected},
                                           {"browsers", browserList(ctx_.hub)},
                                       });
  }
  ctx_.selection.saveSelected(*deviceID);
  return writeJSON(http::status::ok, boost::json::object{
                                         {"selected_device_id", *deviceID},
                                         {"browsers", browserList(ctx_.hub)},
                                     });
}

Response Session::handleShutdown() {
  fireShutdown_ = true;  // once the reply is out
  return writeJSON(http::status::ok, boost::json::object{{"status", "shutting down"}});
}

}  // namespace server
