// Threads for jobs that must all run at once, however many there are: a job never waits for
// another to finish. Threads are kept for later jobs, so that a job runs on a thread that is
// woken rather than created (the scheduler lets a new thread wait behind busy ones for a whole
// time slice, a woken one seldom).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

class WorkerPool {
 public:
  WorkerPool() = default;
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts the job on an idle thread, or on a new one when none is idle.
  void run(std::function<void()> job);

  // Lets the threads finish their jobs, then joins them. Called by the thread that runs jobs.
  void stop();

 private:
  void work();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // not yet taken by a thread
  std::size_t idle_ = 0;                    // threads waiting for a job
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace cli
