// The requests in progress (WebSocket connections excluded), counted so that the graceful stop
// can let them finish.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace server {

class ActiveRequests {
 public:
  // Counts one request as in progress for as long as it lives.
  class Scope {
   public:
    explicit Scope(ActiveRequests& requests) : requests_(requests) {
      std::lock_guard lock(requests_.mu_);
      ++requests_.count_;
    }
    ~Scope() {
      {
        std::lock_guard lock(requests_.mu_);
        --requests_.count_;
      }
      requests_.idle_.notify_all();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ActiveRequests& requests_;
  };

  // From now on no new connection or request is taken.
  void close() { closing_ = true; }
  bool closing() const { return closing_; }

  // Waits until no request is in progress or `deadline` passes; true when none is left.
  bool waitIdle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    return idle_.wait_until(lock, deadline, [this] { return count_ == 0; });
  }

 private:
  std::atomic<bool> closing_{false};
  std::mutex mu_;
  std::condition_variable idle_;
  int count_ = 0;
};

}  // namespace server
