// Lets a blocking C call wait for a machine operation that runs as a detached task.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>
#include <type_traits>
#include <utility>

namespace guestvm {

// Runs `operation` on a detached thread and waits, without a time-out, until it has finished;
// returns its value (operations without a result return nothing) or rethrows its exception.
template <class Operation>
auto runSync(Operation operation) -> std::invoke_result_t<Operation&> {
  using Result = std::invoke_result_t<Operation&>;
  using Value = std::conditional_t<std::is_void_v<Result>, bool, Result>;
  struct Box {
    std::binary_semaphore done{0};
    std::optional<Value> value;  // set on success
    std::exception_ptr failure;  // set on failure
  };
  auto box = std::make_shared<Box>();
  std::thread([box, op = std::optional<Operation>(std::move(operation))]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        (*op)();
        box->value.emplace(true);
      } else {
        box->value.emplace((*op)());
      }
    } catch (...) {
      // The exception was thrown on this thread, and its handler ends here: from now on the box
      // holds the only reference, which the caller takes over.
      box->failure = std::current_exception();
    }
    // What the operation holds (a manager, a machine) is released before the caller goes on.
    op.reset();
    box->done.release();
  }).detach();
  box->done.acquire();
  if (box->failure) std::rethrow_exception(std::exchange(box->failure, nullptr));
  if constexpr (!std::is_void_v<Result>) return std::move(*box->value);
}

}  // namespace guestvm
