// Runs a capture on a thread of its own while the caller waits a bounded time.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>
#include <utility>
#include <variant>

#include "helper/protocol/helper_error.h"

namespace helper {

// Starts `work` on a new thread and waits at most `timeout` for it. Returns its result or
// raises its error; absent on time-out. The work is not cancelled: it finishes later into a
// holder that only it still owns, so a late result can affect nothing.
template <class Work>
auto awaitCapture(Work work, std::chrono::milliseconds timeout) -> std::optional<decltype(work())> {
  using Result = decltype(work());
  struct Holder {
    std::binary_semaphore done{0};
    // Written only by the task before it signals, read only after the wait succeeded.
    std::variant<std::exception_ptr, Result> outcome{
        std::make_exception_ptr(HelperError("capture_failed", "no result"))};
  };
  auto holder = std::make_shared<Holder>();
  std::thread([holder, work = std::move(work)]() mutable {
    try {
      holder->outcome.template emplace<Result>(work());
    } catch (...) {
      holder->outcome = std::current_exception();
    }
    holder->done.release();
  }).detach();
  if (!holder->done.try_acquire_for(timeout)) return std::nullopt;
  if (auto* error = std::get_if<std::exception_ptr>(&holder->outcome)) {
    std::rethrow_exception(*error);
  }
  return std::move(std::get<Result>(holder->outcome));
}

}  // namespace helper
