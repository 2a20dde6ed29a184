#include "common/concurrency/detached_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(DetachedTask, ReturnsTheValueOrRethrowsTheErrorOfTheWork) {
  EXPECT_EQ(concurrency::runDetached([] { return std::string("done"); }), "done");
  EXPECT_EQ(concurrency::runDetachedFor([] { return 7; }, 10s), 7);
  const auto failing = [] {
    throw std::runtime_error("broken");
    return 0;
  };
  EXPECT_THROW(concurrency::runDetached(failing), std::runtime_error);
  EXPECT_THROW(concurrency::runDetachedFor(failing, 10s), std::runtime_error);
  bool ran = false;
  concurrency::runDetached([&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(DetachedTask, WorkRunsOnAnotherThread) {
  const auto caller = std::this_thread::get_id();
  EXPECT_NE(concurrency::runDetached([] { return std::this_thread::get_id(); }), caller);
}

// The caller stops waiting; the work finishes afterwards into a holder nobody reads, and what it
// captured is released on its own thread.
TEST(DetachedTask, ALateResultIsDroppedAfterTheTimeOut) {
  auto proceed = std::make_shared<std::binary_semaphore>(0);
  auto finished = std::make_shared<std::binary_semaphore>(0);
  const auto result = concurrency::runDetachedFor(
      [proceed, finished] {
        proceed->acquire();
        // Signalled from the destructor of this capture, after the result is stored.
        struct SignalOnRelease {
          std::shared_ptr<std::binary_semaphore> semaphore;
          ~SignalOnRelease() { semaphore->release(); }
        };
        return std::shared_ptr<SignalOnRelease>(new SignalOnRelease{finished});
      },
      1ms);
  EXPECT_FALSE(result);
  proceed->release();
  EXPECT_TRUE(finished->try_acquire_for(10s));
}

}  // namespace
