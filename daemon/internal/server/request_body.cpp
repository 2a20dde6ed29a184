#include "daemon/internal/server/request_body.h"

#include <boost/json/stream_parser.hpp>

namespace server {

std::optional<boost::json::object> decodeBody(std::string_view body) {
  boost::json::stream_parser parser;
  boost::system::error_code ec;
  parser.write_some(body.data(), body.size(), ec);  // stops after the first complete value
  if (!ec && !parser.done()) parser.finish(ec);     // e.g. a number that ends the body
  if (ec || !parser.done()) return std::nullopt;
  auto value = parser.release();
  if (value.is_null()) return boost::json::object{};
  if (!value.is_object()) return std::nullopt;
  return std::move(value.as_object());
}

std::optional<std::string> stringField(const boost::json::object& body, std::string_view key) {
  const auto* value = body.if_contains(key);
  if (!value || value->is_null()) return std::string{};
  if (!value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

}  // namespace server
