// Cost of libguestvm's state query and guest-socket round trip on the simulated framework, next
// to their bare equivalents measured in the same run: a hop to another thread and back, and a
// socket pair served by another thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "vm/include/guestvm.h"

namespace {

constexpr uint32_t kEchoPort = 1024;

// One running machine, shared by the benchmarks of the process.
class Machine {
 public:
  Machine() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "guestvm-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    std::ofstream(dir_ + "/rootfs.img") << std::string(4096, '\0');
    ::setenv("GUESTVM_SIM_GUEST", R"({"bootMs":0,"ports":{"1024":"echo"}})", 1);
    const std::string options = "{\"bundlePath\":\"" + dir_ + "\",\"rootfsImg\":\"" + dir_ +
                                "/rootfs.img\",\"sessiondataImg\":\"" + dir_ +
                                "/session.img\",\"efiVars\":\"" + dir_ +
                                "/efi\",\"machineIdentifier\":\"" + dir_ +
                                "/id\",\"cpus\":1,\"memoryGB\":1,\"fsShares\":[]}";
    if (vz_create_vm(options.c_str(), &handle_, nullptr) != 0 || vz_start_vm(handle_, nullptr) != 0)
      std::abort();
  }
  ~Machine() {
    vz_stop_vm(handle_, 0, 0, nullptr);
    vz_destroy_vm(handle_, nullptr);
    std::filesystem::remove_all(dir_);
  }
  uint64_t handle() const { return handle_; }

 private:
  std::string dir_;
  uint64_t handle_ = 0;
};

Machine& machine() {
  static Machine shared;
  return shared;
}

// A worker thread that runs one task at a time for a waiting caller.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void run(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    task_ = std::move(task);
    wake_.notify_all();
    wake_.wait(lock, [this] { return !task_; });
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || task_; });
      if (quit_) return;
      task_();
      task_ = nullptr;
      wake_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> task_;
  bool quit_ = false;
  std::thread thread_;
};

void roundTrip(int fd) {
  char byte = 'x';
  if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || ::read(fd, &byte, 1) != 1) std::abort();
}

void BM_VmState(benchmark::State& state) {
  const uint64_t handle = machine().handle();
  for (auto _ : state) benchmark::DoNotOptimize(vz_vm_state(handle));
}

void BM_BareThreadHop(benchmark::State& state) {
  Worker worker;
  int value = 0;
  for (auto _ : state) {
    worker.run([&] { ++value; });
    benchmark::DoNotOptimize(value);
  }
}

void BM_ConnectVsockRoundTrip(benchmark::State& state) {
  const uint64_t handle = machine().handle();
  for (auto _ : state) {
    int32_t fd = -1;
    if (vz_connect_vsock(handle, kEchoPort, &fd, nullptr) != 0) std::abort();
    roundTrip(fd);
    ::close(fd);
  }
}

// A hop to a worker that makes a socket pair and starts an echo thread on one end, then the same
// one-byte round trip.
void BM_BareHopAndSocketPair(benchmark::State& state) {
  Worker worker;
  for (auto _ : state) {
    int fds[2];
    worker.run([&] {
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
      std::thread([guest = fds[1]] {
        char byte;
        while (::read(guest, &byte, 1) == 1) ::send(guest, &byte, 1, MSG_NOSIGNAL);
        ::close(guest);
      }).detach();
    });
    roundTrip(fds[0]);
    ::close(fds[0]);
  }
}

BENCHMARK(BM_VmState)->UseRealTime();
BENCHMARK(BM_BareThreadHop)->UseRealTime();
BENCHMARK(BM_ConnectVsockRoundTrip)->UseRealTime();
BENCHMARK(BM_BareHopAndSocketPair)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
