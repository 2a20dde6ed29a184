#include "daemon/internal/server/reply.h"

#include "common/json/json_text.h"

namespace server {

Response rawJSON(std::string body) {
  Response res{http::status::ok, 11};
  res.set(http::field::content_type, "application/json");
  res.body() = std::move(body);
  return res;
}

Response writeJSON(http::status status, const boost::json::value& value) {
  // Values built by the server hold only finite numbers, and invalid UTF-8 is replaced, so
  // writing cannot fail.
  auto res = rawJSON(jsontext::write(value, jsontext::kDaemonStyle).value_or("null") + "\n");
  res.result(status);
  return res;
}

Response errorJSON(http::status status, std::string_view text) {
  return writeJSON(status, boost::json::object{{"error", text}});
}

Response notFound() {
  Response res{http::status::not_found, 11};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.body() = "404 page not found\n";
  return res;
}

}  // namespace server
