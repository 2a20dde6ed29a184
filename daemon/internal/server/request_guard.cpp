#include "daemon/internal/server/request_guard.h"

#include <array>
#include <boost/algorithm/string/predicate.hpp>

namespace server {
namespace http = boost::beast::http;

bool isExtensionOrigin(std::string_view origin) {
  static constexpr std::array<std::string_view, 3> kSchemes{
      "chrome-extension://", "moz-extension://", "safari-web-extension://"};
  for (auto scheme : kSchemes) {
    if (origin.size() > scheme.size() && boost::algorithm::istarts_with(origin, scheme)) {
      return true;
    }
  }
  return false;
}

namespace {

bool isLoopbackHost(std::string_view host, std::uint16_t port) {
  static constexpr std::array<std::string_view, 3> kNames{"127.0.0.1", "localhost", "[::1]"};
  const std::string suffix = ":" + std::to_string(port);
  for (auto name : kNames) {
    if (boost::algorithm::iequals(host, std::string(name) + suffix)) return true;
    // A client leaves out the port when it is the scheme's default.
    if (port == 80 && boost::algorithm::iequals(host, name)) return true;
  }
  return false;
}

}  // namespace

std::optional<Refusal> refusal(const http::fields& headers, std::uint16_t port) {
  const auto forbidden = [](std::string reason) {
    return Refusal{http::status::forbidden, std::move(reason)};
  };
  if (headers.count(http::field::host) > 1) {
    return Refusal{http::status::bad_request, "multiple Host headers"};
  }
  if (!isLoopbackHost(headers[http::field::host], port)) return forbidden("host not allowed");
  const auto origin = headers.find(http::field::origin);
  if (origin != headers.end()) {
    if (!isExtensionOrigin(origin->value())) return forbidden("origin not allowed");
    return std::nullopt;
  }
  const auto site = headers["Sec-Fetch-Site"];
  if (boost::algorithm::iequals(site, "cross-site") ||
      boost::algorithm::iequals(site, "same-site")) {
    return forbidden("cross-site request not allowed");
  }
  return std::nullopt;
}

}  // namespace server
