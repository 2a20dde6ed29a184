#include "daemon/internal/server/request_body.h"

#include <boost/json/stream_parser.hpp>
#include <cmath>
#include <vector>

namespace server {
namespace {

// Boost.JSON reads a number beyond the range of a double as an infinity, and zero with such an
// exponent as NaN; neither can be held or written again as a number.
bool numbersFinite(const boost::json::value& root) {
  std::vector<const boost::json::value*> todo{&root};
  while (!todo.empty()) {
    const auto* value = todo.back();
    todo.pop_back();
    if (value->is_double() && !std::isfinite(value->get_double())) return false;
    if (value->is_object()) {
      for (const auto& member : value->get_object()) todo.push_back(&member.value());
    } else if (value->is_array()) {
      for (const auto& element : value->get_array()) todo.push_back(&element);
    }
  }
  return true;
}

}  // namespace

std::optional<boost::json::object> decodeBody(std::string_view body) {
  boost::json::stream_parser parser;
  boost::system::error_code ec;
  parser.write_some(body.data(), body.size(), ec);  // stops after the first complete value
  if (!ec && !parser.done()) parser.finish(ec);     // e.g. a number that ends the body
  if (ec || !parser.done()) return std::nullopt;
  auto value = parser.release();
  if (!numbersFinite(value)) return std::nullopt;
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
