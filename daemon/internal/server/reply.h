// HTTP replies of the daemon.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>

namespace server {

namespace http = boost::beast::http;
using Response = http::response<http::string_body>;

// `value` as compact JSON with sorted keys and <, >, & escaped, then a newline; Content-Type
// "application/json".
Response writeJSON(http::status status, const boost::json::value& value);

// The object {"error": text}.
Response errorJSON(http::status status, std::string_view text);

// Raw JSON bytes as they are, without a trailing newline.
Response rawJSON(std::string body);

// The plain "404 page not found" reply.
Response notFound();

}  // namespace server
