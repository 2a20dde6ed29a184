// Who may talk to the daemon. It listens on loopback only, but a web page in the user's browser
// can reach loopback too: directly (cross-site requests, WebSockets) or through DNS rebinding.
// Such requests are refused, while agents (no Origin, no Sec-Fetch headers) and browser
// extensions (an extension Origin) get through.
#pragma once

#include <boost/beast/http/message.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Whether `origin` is the origin of a browser extension ("chrome-extension://…",
// "moz-extension://…", "safari-web-extension://…").
bool isExtensionOrigin(std::string_view origin);

struct Refusal {
  boost::beast::http::status status;
  std::string reason;
};

// Why the request is refused, or nothing when it may proceed. 400: more than one Host header
// (each could name another host, and proxies differ in which one they honour). 403: a Host
// other than 127.0.0.1, localhost or [::1] with `port`; an Origin that is not an extension's
// ("null" included); or, without an extension Origin, Sec-Fetch-Site "cross-site" or
// "same-site".
std::optional<Refusal> refusal(const boost::beast::http::fields& headers, std::uint16_t port);

}  // namespace server
