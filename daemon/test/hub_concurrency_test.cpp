// Hundreds of calls racing their results, time-outs and a disconnect: each call completes
// exactly once with an outcome that belongs to it, and no pending entry is left behind. The
// server runs on two threads here, so that connections also race each other.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <set>

#include "daemon/test/support/test_server.h"

namespace daemon_test {
namespace {

constexpr unsigned kServerThreads = 2;

// Answers calls named "answer" (twice for "answer-twice"), ignores "ignore", and drops the
// connection after `dropAfter` calls (0: never).
void runExtension(std::uint16_t port, const std::string& deviceID, int dropAfter,
                  std::atomic<int>& ready) {
  FakeExtension ext(port);
  ext.hello(deviceID);
  ++ready;
  int seen = 0;
  while (auto msg = ext.readNonPing(3s)) {
    if ((*msg)["type"] != "tool_call") continue;
    const std::string id(msg->at("requestId").as_string());
    const auto& payload = msg->at("payload").as_object();
    const std::string name(payload.at("name").as_string());
    if (dropAfter && ++seen == dropAfter) return;  // closes with calls in flight
    if (name == "ignore") continue;
    const std::string key(payload.at("args").at("key").as_string());
    const std::string reply = R"({"type":"tool_result","responseToRequestId":")" + id +
                              R"(","payload":{"data":")" + key + "\"}}";
    ext.send(reply);
    if (name == "answer-twice") ext.send(reply);
  }
}

TEST(HubConcurrency, EveryCallCompletesExactlyOnce) {
  auto timings = fastTimings();
  timings.resultWait = 5ms;  // short enough that results and time-outs race
  timings.targetWait = 200ms;
  RunningServer srv(timings, {}, kServerThreads);

  const std::vector<std::pair<std::string, int>> devices{{"dev-0", 0}, {"dev-1", 0}, {"dev-2", 60}};
  std::atomic<int> ready{0};
  std::vector<std::thread> extensions;
  for (const auto& [id, dropAfter] : devices) {
    extensions.emplace_back(runExtension, srv.port(), id, dropAfter, std::ref(ready));
  }
  while (ready < static_cast<int>(devices.size())) std::this_thread::sleep_for(1ms);

  constexpr int kCalls = 300;
  const char* names[] = {"answer", "answer-twice", "ignore"};
  std::vector<std::future<std::string>> calls;
  std::vector<std::string> keys, kinds;
  for (int i = 0; i < kCalls; ++i) {
    keys.push_back("k" + std::to_string(i));
    kinds.push_back(names[i % 3]);
    calls.push_back(
        srv.call(kinds.back(), {{"key", keys.back()}}, "s", devices[i % devices.size()].first));
  }

  std::set<std::string> failures;
  for (const char* text : {hub::kTimedOut, hub::kDisconnected, hub::kSelectedNotConnected}) {
    failures.insert(std::string("error: ") + text);
  }
  int completed = 0;
  for (int i = 0; i < kCalls; ++i) {
    const auto outcome = calls[i].get();
    ++completed;
    // A call sent just as its connection closed fails with the send error.
    if (failures.contains(outcome) || outcome.starts_with("error: failed to write msg: ")) {
      continue;
    }
    EXPECT_NE(kinds[i], "ignore") << outcome;
    EXPECT_EQ(outcome, "\"" + keys[i] + "\"");  // never another call's result
  }
  EXPECT_EQ(completed, kCalls);
  EXPECT_EQ(srv.hub().pendingCount(), 0u);
  for (auto& t : extensions) t.join();
  EXPECT_EQ(srv.hub().pendingCount(), 0u);
}

TEST(HubConcurrency, ManyExtensionsComeAndGo) {
  RunningServer srv(fastTimings(), {}, kServerThreads);
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        FakeExtension ext(srv.port());
        ext.hello("shared-" + std::to_string(t % 2));  // half supersede each other
        (void)srv.hub().Browsers();
        (void)srv.hub().ExtID();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(srv.waitForCount(0));
}

}  // namespace
}  // namespace daemon_test
