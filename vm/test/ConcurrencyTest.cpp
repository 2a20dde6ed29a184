// Several machines and threads using the C interface at once; run under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "vm/test/CInterface.h"
#include "vm/test/TestSupport.h"

namespace {

using namespace guestvm_test;

// Must match the echo port in the description below.
constexpr uint32_t kEchoPort = 1024;

// The guest takes 20 ms to obey a stop request, well within the 5 seconds that the graceful stops
// here allow. The directory is a parameter of created because threads need separate ones.
class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    describeGuest(R"({"bootMs":5,"stopDelayMs":20,"ports":{"1024":"echo","1025":"vmfs"}})");
  }

  uint64_t created(const TempDir& dir) {
    uint64_t handle = 0;
    EXPECT_EQ(create(machineOptions(dir), &handle), (Outcome{0, ""}));
    return handle;
  }

  // Runs the body on `count` threads with the indexes 0 to count - 1 and returns after all of them
  // have ended, so the body may capture the caller's locals by reference.
  static void runThreads(int count, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
    for (auto& thread : threads) thread.join();
  }
};

TEST_F(ConcurrencyTest, ManyMachinesThroughTheirWholeLife) {
  std::mutex mutex;
  std::set<uint64_t> handles;
  runThreads(4, [&](int worker) {
    for (int round = 0; round < 3; ++round) {
      TempDir dir;
      const uint64_t handle = created(dir);
      {
        // The set is shared by the four threads; insert reports false for a handle that was seen
        // before.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(handles.insert(handle).second) << handle;
      }
      // A failed ASSERT leaves this lambda only, so the other threads carry on.
      ASSERT_EQ(start(handle), (Outcome{0, ""}));
      EXPECT_EQ(vz_vm_state(handle), 1);
      int32_t fd = -1;
      ASSERT_EQ(connect(handle, kEchoPort, &fd), (Outcome{0, ""}));
      const std::string message = "worker " + std::to_string(worker);
      EXPECT_TRUE(writeAll(fd, message));
      EXPECT_EQ(readExactly(fd, message.size()), message);
      ::close(fd);
      // Rounds 0 and 2 mount read-only and stop gracefully; round 1 mounts read-write and stops by
      // force.
      EXPECT_EQ(mount(handle, "w", dir.str(), round % 2 == 0), (Outcome{0, ""}));
      EXPECT_EQ(stop(handle, round % 2 == 0, 5), (Outcome{0, ""}));
      EXPECT_EQ(vz_vm_state(handle), 0);
      EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
    }
  });
  // Four threads with three rounds each give 12 distinct handles, although the machines are
  // destroyed along the way.
  EXPECT_EQ(handles.size(), 12u);
}

TEST_F(ConcurrencyTest, CreationsInParallelGetDistinctHandles) {
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 6; ++i) dirs.push_back(std::make_unique<TempDir>());
  // Sized in advance, so a thread writes its own element and no lock is needed.
  std::vector<uint64_t> handles(6);
  runThreads(6, [&](int i) { handles[i] = created(*dirs[i]); });
  EXPECT_EQ(std::set<uint64_t>(handles.begin(), handles.end()).size(), 6u);
  for (const uint64_t handle : handles) {
    EXPECT_GE(handle, 2u);
    EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
  }
}

// Four threads start one machine together: one must win and three must be refused, whether the
// winner is still booting or already running.
TEST_F(ConcurrencyTest, OnlyOneOfSimultaneousStartsRuns) {
  TempDir dir;
  const uint64_t handle = created(dir);
  std::atomic<int> started = 0, refused = 0;
  runThreads(4, [&](int) {
    const Outcome outcome = start(handle);
    if (outcome == Outcome{0, ""}) {
      ++started;
    } else if (outcome == Outcome{-1, "startVM: VM is already running"}) {
      ++refused;
    } else {
      ADD_FAILURE() << outcome.error;
    }
  });
  EXPECT_EQ(started, 1);
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

// Three threads keep asking for the state, connecting and mounting while the main thread stops and
// destroys the machine. Their calls may fail from then on, so the connection and mount results are
// not checked; what counts is that the calls return and the states stay within the expected set.
TEST_F(ConcurrencyTest, CallsOnOneMachineWhileItStopsAndIsDestroyed) {
  TempDir dir;
  const uint64_t handle = created(dir);
  ASSERT_EQ(start(handle), (Outcome{0, ""}));
  std::atomic<bool> done = false;
  std::vector<std::thread> callers;
  callers.emplace_back([&] {
    while (!done) {
      const int32_t state = vz_vm_state(handle);
      EXPECT_TRUE(state == -1 || state == 0 || state == 1 || state == 7) << state;
    }
  });
  callers.emplace_back([&] {
    while (!done) {
      int32_t fd = -1;
      if (connect(handle, kEchoPort, &fd).result == 0) {
        writeAll(fd, "x");  // fails once the guest has gone down, which is fine here
        ::close(fd);
      }
    }
  });
  callers.emplace_back([&] {
    // Four names in rotation, so later rounds replace shares as well as add them.
    for (int i = 0; !done; ++i) mount(handle, "share" + std::to_string(i % 4), dir.str(), false);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(stop(handle, true, 5), (Outcome{0, ""}));
  // Gives the callers time to meet the stopped machine, and the next pause does the same for the
  // destroyed handle.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  done = true;
  // Joined before the locals that the threads use by reference go out of scope.
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(vz_vm_state(handle), -1);
}

}  // namespace
