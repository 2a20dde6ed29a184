#include "vm/Sources/Framework/DispatchQueue.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vz {

// Shared by the queue and its worker, so that a queue destroyed by one of its own tasks can let
// the worker finish on its own.
struct DispatchQueue::State {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::condition_variable wake;
  // Ordered by due time, then by submission, so equal times keep their order.
  std::map<std::pair<Clock::time_point, unsigned long>, std::function<void()>> tasks;
  unsigned long sequence = 0;
  bool stopping = false;
  std::thread::id workerId;

  void add(Clock::time_point due, std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      tasks.emplace(std::make_pair(due, sequence++), std::move(task));
    }
    wake.notify_one();
  }

  static void work(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      if (state->stopping) return;
      if (state->tasks.empty()) {
        state->wake.wait(lock);
        continue;
      }
      auto first = state->tasks.begin();
      if (first->first.first > Clock::now()) {
        state->wake.wait_until(lock, first->first.first);
        continue;
      }
      std::function<void()> task = std::move(first->second);
      state->tasks.erase(first);
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task reports its outcome through its own completion; nothing may escape the worker.
      }
      task = nullptr;  // captures are released outside the lock
      lock.lock();
    }
  }
};

DispatchQueue::DispatchQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
  std::thread worker(&State::work, state_);
  state_->workerId = worker.get_id();
  worker.detach();
}

DispatchQueue::~DispatchQueue() {
  std::map<std::pair<State::Clock::time_point, unsigned long>, std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->tasks);
  }
  state_->wake.notify_one();
}

void DispatchQueue::async(std::function<void()> task) {
  state_->add(State::Clock::now(), std::move(task));
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  state_->add(State::Clock::now() + delay, std::move(task));
}

bool DispatchQueue::isCurrent() const {
  return std::this_thread::get_id() == state_->workerId;
}

void DispatchQueue::runSync(const std::function<void()>& task) {
  if (isCurrent()) throw std::logic_error("sync on the queue's own thread: " + label_);
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr failure;
  async([&] {
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_one();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return finished; });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vz
