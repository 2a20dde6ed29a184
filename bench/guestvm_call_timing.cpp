// Times libguestvm's own calls, the baseline of the addon benchmark (guestvm_addon_bench.js):
// vz_vm_state on a running machine, and one vz_start_vm + forced vz_stop_vm round trip.
// Usage: guestvm_call_timing <options-json> <state-calls> <round-trips> <batches>
// Prints one JSON object: the median nanoseconds per call over the batches.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vm/include/guestvm.h"

namespace {

void check(int32_t result, char* error, const char* what) {
  if (result == 0) return;
  std::fprintf(stderr, "%s: %s\n", what, error ? error : "failed");
  vz_free_string(error);
  std::exit(1);
}

void start(uint64_t handle) {
  char* error = nullptr;
  check(vz_start_vm(handle, &error), error, "vz_start_vm");
}

void stop(uint64_t handle) {
  char* error = nullptr;
  check(vz_stop_vm(handle, 0, 0, &error), error, "vz_stop_vm");
}

// Median over `batches` of the nanoseconds per iteration of `body`, run `count` times a batch.
template <class Body>
double medianNanos(long count, int batches, Body body) {
  std::vector<double> perCall;
  for (int b = 0; b < batches; ++b) {
    const auto begin = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) body();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    perCall.push_back(spent.count() / static_cast<double>(count));
  }
  std::sort(perCall.begin(), perCall.end());
  return perCall[perCall.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <options-json> <state-calls> <round-trips> <batches>\n",
                 argv[0]);
    return 2;
  }
  const long stateCalls = std::atol(argv[2]);
  const long roundTrips = std::atol(argv[3]);
  const int batches = std::atoi(argv[4]);

  uint64_t handle = 0;
  char* error = nullptr;
  check(vz_create_vm(argv[1], &handle, &error), error, "vz_create_vm");

  start(handle);
  volatile int32_t sink = 0;
  const double stateNs = medianNanos(stateCalls, batches, [&] { sink = vz_vm_state(handle); });
  stop(handle);
  const double roundTripNs = medianNanos(roundTrips, batches, [&] {
    start(handle);
    stop(handle);
  });
  vz_destroy_vm(handle, nullptr);

  std::printf("{\"vmStateNs\":%.1f,\"startStopNs\":%.1f}\n", stateNs, roundTripNs);
  return sink == 1 ? 0 : 1;
}
