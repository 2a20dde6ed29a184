// The route table (exact paths; everything else is "404 page not found") and the handlers of
// the small routes: /status, /browsers, /select and /shutdown.
#include "daemon/internal/server/request_body.h"
#include "daemon/internal/server/selection.h"
#include "daemon/internal/server/session.h"

namespace server {

namespace {

constexpr const char* kExpectedDeviceID = "expected {deviceId}";
constexpr const char* kSelectNotConnected =
    "that browser is not connected; call /browsers (list_connected_browsers) for the current "
    "list";

}  // namespace

asio::awaitable<std::optional<Response>> Server::Session::route(const Request& req,
                                                                std::string_view path) {
  if (path == "/command") co_return co_await handleCommand(req);
  if (path == "/status") co_return handleStatus();
  if (path == "/browsers") co_return handleBrowsers();
  if (path == "/select") co_return handleSelect(req);
  if (path == "/shutdown") co_return handleShutdown();
  co_return notFound();
}

boost::json::array Server::browserList() const {
  boost::json::array list;
  for (const auto& info : hub_.Browsers()) list.push_back(info.toJSON());
  return list;
}

std::string Server::selected() {
  std::lock_guard lock(selMu_);
  return selected_;
}

void Server::saveSelected(const std::string& deviceID) {
  // The file is written under the lock too, so that it ends up holding the same id as memory
  // when two selections race.
  std::lock_guard lock(selMu_);
  selected_ = deviceID;
  writeSelected(cfg_, deviceID);
}

Response Server::Session::handleStatus() {
  auto& hub = server_.hub_;
  boost::json::object status;
  status["running"] = true;
  // Port 0 (tests) binds a free port; the status names the one actually bound.
  status["port"] = server_.cfg_.Port != 0 ? server_.cfg_.Port : server_.port_;
  status["version"] = server_.version_;
  status["extension_connected"] = hub.Connected();
  status["extension_id"] = hub.ExtID();
  status["extension_version"] = hub.ExtVersion();
  status["browser_count"] = hub.Count();
  status["browsers"] = server_.browserList();
  status["selected_device_id"] = server_.selected();
  status["uptime_seconds"] = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - server_.started_)
                                 .count();
  return writeJSON(http::status::ok, status);
}

Response Server::Session::handleBrowsers() {
  return writeJSON(http::status::ok, boost::json::object{
                                         {"browsers", server_.browserList()},
                                         {"selected_device_id", server_.selected()},
                                     });
}

Response Server::Session::handleSelect(const Request& req) {
  if (req.method() != http::verb::post)
    return errorJSON(http::status::method_not_allowed, kPostOnly);
  const auto body = decodeBody(req.body());
  const auto deviceID = body ? stringField(*body, "deviceId") : std::nullopt;
  if (!deviceID || deviceID->empty()) {
    return errorJSON(http::status::bad_request, kExpectedDeviceID);
  }
  if (!server_.hub_.HasBrowser(*deviceID)) {
    return writeJSON(http::status::ok, boost::json::object{
                                           {"error", kSelectNotConnected},
                                           {"browsers", server_.browserList()},
                                       });
  }
  server_.saveSelected(*deviceID);
  return writeJSON(http::status::ok, boost::json::object{
                                         {"selected_device_id", *deviceID},
                                         {"browsers", server_.browserList()},
                                     });
}

Response Server::Session::handleShutdown() {
  fireShutdown_ = true;  // once the reply is out
  return writeJSON(http::status::ok, boost::json::object{{"status", "shutting down"}});
}

}  // namespace server
