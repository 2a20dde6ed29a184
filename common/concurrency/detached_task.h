// Running work on a detached thread of its own while the caller waits on a semaphore for it.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>
#include <type_traits>
#include <utility>

namespace concurrency {

// Work started on a new detached thread. The outcome lives in a holder shared with the thread,
// so the work is never cancelled: when the caller stops waiting, the work finishes later into
// a holder that only it still owns, and its late result affects nothing.
template <class Work>
class DetachedTask {
 public:
  using Result = std::invoke_result_t<Work&>;

  explicit DetachedTask(Work work) : holder_(std::make_shared<Holder>()) {
    std::thread([holder = holder_, work = std::optional<Work>(std::move(work))]() mutable {
      try {
        if constexpr (std::is_void_v<Result>) {
          (*work)();
          holder->value.emplace(true);
        } else {
          holder->value.emplace((*work)());
        }
      } catch (...) {
        // The exception was thrown on this thread, and its handler ends here: from now on the
        // holder keeps the only reference, which the caller takes over.
        holder->failure = std::current_exception();
      }
      // What the work holds is released before the caller goes on.
      work.reset();
      holder->done.release();
    }).detach();
  }

  // Waits until the work has finished.
  void wait() { holder_->done.acquire(); }

  // Waits at most `timeout`; false when the work has not finished by then.
  bool waitFor(std::chrono::milliseconds timeout) { return holder_->done.try_acquire_for(timeout); }

  // After a successful wait: the work's value, or its exception rethrown.
  Result take() {
    if (holder_->failure) std::rethrow_exception(std::exchange(holder_->failure, nullptr));
    if constexpr (!std::is_void_v<Result>) return std::move(*holder_->value);
  }

 private:
  using Value = std::conditional_t<std::is_void_v<Result>, bool, Result>;

  struct Holder {
    std::binary_semaphore done{0};
    // Written only by the thread before it signals, read only after a successful wait.
    std::optional<Value> value;
    std::exception_ptr failure;
  };

  std::shared_ptr<Holder> holder_;
};

// Runs `work` on a detached thread and waits, without a time-out, until it has finished; returns
// its value (nothing for work without a result) or rethrows its exception.
template <class Work>
auto runDetached(Work work) -> std::invoke_result_t<Work&> {
  DetachedTask<Work> task(std::move(work));
  task.wait();
  return task.take();
}

// Runs `work` on a detached thread and waits at most `timeout` for it: its value, its exception
// rethrown, or nothing on time-out.
template <class Work>
auto runDetachedFor(Work work, std::chrono::milliseconds timeout)
    -> std::optional<std::invoke_result_t<Work&>> {
  DetachedTask<Work> task(std::move(work));
  if (!task.waitFor(timeout)) return std::nullopt;
  return task.take();
}

}  // namespace concurrency
