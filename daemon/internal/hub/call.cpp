// Tool calls: choosing the target, sending, and waiting for the result.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "daemon/internal/hub/hub.h"

namespace hub {

namespace {

// Put into a call's result queue by its time limit; a result that came first wins the one slot.
const boost::system::error_code kResultTimedOut = asio::error::timed_out;

errors::Result<std::string> resultOf(boost::system::error_code error,
                                     wire::ToolResultPayload result) {
  if (error == kResultTimedOut) return errors::make(kTimedOut);
  if (error == asio::error::operation_aborted) return errors::make(kCanceled);
  if (error) return errors::make(error.message());
  if (!result.Error.empty()) return errors::make(std::move(result.Error));
  return std::move(result.Data);
}

}  // namespace

asio::awaitable<errors::Result<std::shared_ptr<Conn>>> Hub::awaitAndPick(std::string deviceID) {
  const auto deadline = std::chrono::steady_clock::now() + timings_.targetWait;
  std::optional<asio::steady_timer> timer;  // made on the first miss: most calls find a target
  for (;;) {
    auto found = pick(deviceID);
    if (found.conn) co_return found.conn;
    if (found.error) co_return *found.error;
    if (std::chrono::steady_clock::now() > deadline) {
      co_return errors::make(deviceID.empty() ? kNotConnected : kSelectedNotConnected);
    }
    if (!timer) timer.emplace(co_await asio::this_coro::executor);
    timer->expires_after(timings_.pollInterval);
    co_await timer->async_wait(asio::use_awaitable);  // throws when the caller goes away
  }
}

asio::awaitable<errors::Result<std::string>> Hub::Call(std::string name, boost::json::object args,
                                                       std::string session, std::string deviceID) {
  std::string requestID;
  // Every way out of a sent call removes its entry again.
  struct PendingGuard {
    Hub* hub;
    const std::string& id;
    ~PendingGuard() {
      if (!id.empty()) hub->removePending(id);
    }
  } guard{this, requestID};

  try {
    auto target = co_await awaitAndPick(std::move(deviceID));
    if (!target) co_return target.error();
    auto conn = std::move(*target);

    const auto executor = co_await asio::this_coro::executor;
    auto queue = std::make_shared<ResultQueue>(executor, 1);
    {
      std::lock_guard lock(mu_);
      requestID = "r" + std::to_string(++seq_);
      pending_.emplace(requestID, PendingCall{queue, conn});
    }

    // The call's result, the failure of its send, the disconnect of its connection and its
    // time limit all compete for the queue's one slot: one wait per call. The receive ends with
    // operation_aborted when the caller goes away; the timer is cancelled when the call returns.
    wire::ToolCall call{requestID, {std::move(name), std::move(args), std::move(session)}};
    conn->send(wire::encode(call), requestID);
    asio::steady_timer timer(executor, timings_.resultWait);
    timer.async_wait([queue](boost::system::error_code ec) {
      if (!ec) queue->try_send(kResultTimedOut, wire::ToolResultPayload{});
    });
    auto [error, result] = co_await queue->async_receive(asio::as_tuple(asio::use_awaitable));
    co_return resultOf(error, std::move(result));
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) co_return errors::make(kCanceled);
    co_return errors::make(e.code().message());
  }
}

}  // namespace hub
