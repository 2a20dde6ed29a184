// A one-shot signal between threads: fired at most once, waited on by any number.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace server {

class ShutdownSignal {
 public:
  // Fires the signal; true only for the call that fired it.
  bool fire() {
    {
      std::lock_guard lock(mu_);
      if (fired_) return false;
      fired_ = true;
    }
    cv_.notify_all();
    return true;
  }

  bool fired() const {
    std::lock_guard lock(mu_);
    return fired_;
  }

  // Blocks until the signal fires.
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return fired_; });
  }

  // Blocks until the signal fires or `timeout` passes; true when it fired.
  template <class Rep, class Period>
  bool waitFor(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [this] { return fired_; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
};

}  // namespace server
