// A serial dispatch queue: one worker thread runs the queue's tasks one after another, in the
// order they become due.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace vz {

class DispatchQueue {
 public:
  explicit DispatchQueue(std::string label);
  // Pending tasks are dropped. The worker is not waited for (the last owner may be one of the
  // queue's own tasks): it ends after the task it is running, so tasks own what they use.
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(std::function<void()> task);
  void asyncAfter(std::chrono::milliseconds delay, std::function<void()> task);

  // Runs `task` on the queue and waits for it; its result or exception comes back. Calling it
  // from the queue's own thread would wait forever, so that throws std::logic_error instead.
  template <class F>
  auto sync(F&& task) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      runSync([&] { task(); });
    } else {
      std::optional<R> result;
      runSync([&] { result.emplace(task()); });
      return std::move(*result);
    }
  }

  bool isCurrent() const;

 private:
  struct State;
  void runSync(const std::function<void()>& task);

  std::string label_;
  std::shared_ptr<State> state_;
};

}  // namespace vz
