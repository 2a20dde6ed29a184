// The route table: exact paths, everything else is "404 page not found".
#include "daemon/internal/server/session.h"

namespace server {

asio::awaitable<std::optional<Response>> Server::Session::route(const Request&,
                                                                std::string_view) {
  co_return notFound();
}

}  // namespace server
