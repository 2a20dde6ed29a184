// The hub over real WebSocket connections on loopback, with Beast as the extension.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "daemon/test/support/test_server.h"

namespace daemon_test {
namespace {

namespace json = boost::json;

// The payload is pasted in as raw JSON text, not serialized, so a test controls its exact spacing
// and can also pass something that is not an object.
std::string result(const std::string& requestID, const std::string& payload) {
  return R"({"type":"tool_result","responseToRequestId":")" + requestID + R"(","payload":)" +
         payload + "}";
}

// Reads the next tool call and gives its request id.
std::string nextCallID(FakeExtension& ext) {
  auto call = ext.readNonPing();
  // An empty id stands for a time-out, a closed connection or a message of another type; tests
  // that depend on the call having arrived assert that the id is not empty.
  if (!call || (*call)["type"] != "tool_call") return {};
  return std::string((*call)["requestId"].as_string());
}

// Follows one connection through two hellos: the first fills in each field of the browser's entry,
// the second replaces that entry, and the connection has to survive both.
TEST(Hub, HelloRegistersAndAcknowledges) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  EXPECT_FALSE(srv.hub().Connected());
  ext.send(R"({"type":"hello","payload":{"extensionVersion":"3.2","extensionId":"ext-a",)"
           R"("deviceId":"dev-1","name":"Work","osPlatform":"mac"}})");
  auto ack = ext.read();
  ASSERT_TRUE(ack);
  EXPECT_EQ(*ack, R"({"type":"hello_ack"})");
  ASSERT_TRUE(srv.waitForCount(1));
  EXPECT_TRUE(srv.hub().HasBrowser("dev-1"));
  EXPECT_EQ(srv.hub().ExtID(), "ext-a");
  EXPECT_EQ(srv.hub().ExtVersion(), "3.2");
  auto list = srv.hub().Browsers();
  ASSERT_EQ(list.size(), 1u);
  const auto info = list[0].toJSON();
  EXPECT_EQ(info.at("deviceId"), "dev-1");
  EXPECT_EQ(info.at("name"), "Work");
  EXPECT_EQ(info.at("osPlatform"), "mac");
  EXPECT_EQ(info.at("isLocal"), true);
  EXPECT_EQ(info.at("extensionVersion"), "3.2");
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // connectedAt is in milliseconds since the Unix epoch; the tolerance of 5000 is five seconds.
  EXPECT_NEAR(static_cast<double>(info.at("connectedAt").as_int64()), static_cast<double>(now),
              5000.0);

  // A second hello on the same connection re-registers it without closing anything.
  std::this_thread::sleep_for(5ms);
  // This hello leaves out the name, so the entry must fall back to the default name and not keep
  // "Work" from the first one.
  ext.send(R"({"type":"hello","payload":{"extensionVersion":"3.3","deviceId":"dev-1"}})");
  ASSERT_TRUE(ext.read());
  const auto again = srv.hub().Browsers();
  ASSERT_EQ(again.size(), 1u);
  // The pause before the second hello makes the two times differ, so a strict comparison holds
  // even if they are kept in whole milliseconds.
  EXPECT_GT(again[0].ConnectedAt, list[0].ConnectedAt);
  EXPECT_EQ(srv.hub().ExtVersion(), "3.3");
  EXPECT_EQ(again[0].Name, "velto Pagecord");
  // Nobody answers this call. The time-out error shows that it found a browser; without one the
  // error would be that the extension is not connected.
  EXPECT_EQ(srv.call("noop").get(), "error: tool call timed out");  // still connected
}

// A hello without a deviceId is registered under "legacy:" followed by its extensionId, so "abc"
// gives "legacy:abc" and a hello with no payload gives just "legacy:".
TEST(Hub, LegacyDeviceIDAndDefaultName) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.send(R"({"type":"hello","payload":{"extensionVersion":"1","extensionId":"abc"}})");
  ASSERT_TRUE(ext.read());
  ASSERT_TRUE(srv.hub().HasBrowser("legacy:abc"));
  EXPECT_EQ(srv.hub().Browsers()[0].Name, "velto Pagecord");
  const auto info = srv.hub().Browsers()[0].toJSON();
  EXPECT_EQ(info.at("extensionVersion"), "1");

  FakeExtension bare(srv.port());
  bare.send(R"({"type":"hello"})");
  ASSERT_TRUE(bare.read());
  EXPECT_TRUE(srv.hub().HasBrowser("legacy:"));
  for (const auto& browser : srv.hub().Browsers()) {
    // A version that was not sent is left out of the JSON altogether, not written as an empty
    // string.
    EXPECT_EQ(browser.toJSON().contains("extensionVersion"), browser.DeviceID == "legacy:abc");
  }
}

// Two connections say hello with the same deviceId: the newer one takes over the entry, and calls
// waiting on the older one fail and are not moved across.
TEST(Hub, SupersedingClosesTheOlderConnection) {
  RunningServer srv;
  FakeExtension older(srv.port());
  older.hello("dev-1", "Old");
  auto waiting = srv.call("navigate", {{"url", "https://example.com"}});
  // Waiting until the older connection has read the call makes sure that it is in flight there
  // before the newer one registers; otherwise it might be sent to the newer one.
  ASSERT_FALSE(nextCallID(older).empty());

  FakeExtension newer(srv.port());
  newer.hello("dev-1", "New");
  auto reason = older.awaitClose();
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->code, websocket::close_code::normal);
  EXPECT_EQ(std::string(reason->reason.data(), reason->reason.size()), "superseded");
  EXPECT_EQ(waiting.get(), "error: extension disconnected");
  ASSERT_EQ(srv.hub().Count(), 1u);
  EXPECT_EQ(srv.hub().Browsers()[0].Name, "New");

  // The newer registration stays after the older connection's read loop ended.
  auto call = srv.call("tabs");
  const auto id = nextCallID(newer);
  newer.send(result(id, R"({"data":{"tabs":[]}})"));
  EXPECT_EQ(call.get(), R"({"tabs":[]})");
}

// Each junk message must leave the connection open and usable. The list covers text that is not
// JSON, a value that is not an object, types that are wrong or unknown, and results with no
// request id or one that was never issued.
TEST(Hub, UnknownAndMalformedMessagesAreIgnored) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  for (const char* junk :
       {"not json", "[1,2]", R"({"type":42})", R"({"type":"dance"})", R"({"type":"pong"})",
        R"({"type":"tool_result"})",
        R"({"type":"tool_result","responseToRequestId":"r999","payload":{"data":1}})",
        R"({"type":"hello","payload":"oops"})"}) {
    ext.send(junk);
  }
  // The malformed hello still registered (with empty fields) and was acknowledged.
  auto ack = ext.readNonPing();
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["type"], "hello_ack");
  EXPECT_TRUE(srv.hub().HasBrowser("legacy:"));
  // The same connection now says a proper hello with another deviceId, and the call names that
  // device, which shows that the junk did not harm the read loop.
  ext.hello("dev-2");
  auto call = srv.call("tabs", {}, {}, "dev-2");
  const auto id = nextCallID(ext);
  ext.send(result(id, R"({"data":[1, 2]})"));
  // The space inside "[1, 2]" survives, so data is handed back as the text that was received, not
  // parsed and written again.
  EXPECT_EQ(call.get(), "[1, 2]");
}

// The heartbeat starts with the connection, not with the hello: three pings arrive on a connection
// that never registers, and a missing pong does not stop them.
TEST(Hub, PingsEveryIntervalWithoutPong) {
  auto timings = fastTimings();
  timings.heartbeatInterval = 50ms;
  RunningServer srv(timings);
  FakeExtension silent(srv.port());  // never says hello, never answers
  for (int i = 0; i < 3; ++i) {
    auto msg = silent.read(2s);
    ASSERT_TRUE(msg);
    EXPECT_EQ(*msg, R"({"type":"ping"})");
  }
  EXPECT_EQ(srv.hub().Count(), 0u);
}

TEST(Hub, ResultsAreMatchedByRequestID) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  auto first = srv.call("one", {{"n", 1}}, "task");
  auto firstCall = ext.readNonPing();
  auto second = srv.call("two", {{"n", 2}});
  auto secondCall = ext.readNonPing();
  ASSERT_TRUE(firstCall && secondCall);
  EXPECT_EQ(json::serialize((*firstCall)["payload"]),
            R"({"name":"one","args":{"n":1},"session":"task"})");
  // The second call was made without a session, so the member is absent from the payload, not
  // present with an empty value.
  EXPECT_FALSE((*secondCall)["payload"].as_object().contains("session"));
  const std::string id1(firstCall->at("requestId").as_string());
  const std::string id2(secondCall->at("requestId").as_string());
  // Answering in reverse order would swap the two results if the hub matched them by arrival
  // instead of by request id.
  ext.send(result(id2, R"({"data":"second"})"));
  ext.send(result(id1, R"({"data":"first"})"));
  EXPECT_EQ(first.get(), R"("first")");
  EXPECT_EQ(second.get(), R"("second")");
  EXPECT_EQ(srv.hub().pendingCount(), 0u);
}

TEST(Hub, ResultShapes) {
  struct Case {
    std::string payload;
    std::string want;
  };
  // An error wins over data in the same payload. Missing data gives an empty string while an
  // explicit null gives "null", so callers can tell them apart. The text of data is kept as sent,
  // down to 2.50, with only the space around the value removed.
  const Case cases[] = {
      {R"({"data":{"ok":true},"error":"tab crashed"})", "error: tab crashed"},
      {R"({"error":"no such tab"})", "error: no such tab"},
      {R"({})", ""},
      {R"({"data":null})", "null"},
      {R"({"data" :  [ 1 , 2.50 ] })", "[ 1 , 2.50 ]"},
      {R"("not an object")", ""},
  };
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  for (const auto& c : cases) {
    auto call = srv.call("x");
    ext.send(result(nextCallID(ext), c.payload));
    EXPECT_EQ(call.get(), c.want) << c.payload;
  }
}

// Once a call has timed out its id is no longer pending, so a result that comes in later finds
// nothing to complete and must not reach the next call either.
TEST(Hub, TimeOutThenLateResultIsDropped) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  auto call = srv.call("slow");
  const auto id = nextCallID(ext);
  EXPECT_EQ(call.get(), "error: tool call timed out");
  EXPECT_EQ(srv.hub().pendingCount(), 0u);
  ext.send(result(id, R"({"data":"late"})"));
  auto next = srv.call("fast");
  ext.send(result(nextCallID(ext), R"({"data":"fresh"})"));
  // The late result was sent first on the same connection, so it is read before this one; a mix-up
  // would show as "late" here.
  EXPECT_EQ(next.get(), R"("fresh")");
}

TEST(Hub, StalledSendFailsItsCallAndEndsTheConnection) {
  auto timings = fastTimings();
  // The send limit is far below the 10 s result wait, so the failure of the big call can only come
  // from the stalled write.
  timings.sendTimeout = 300ms;
  timings.resultWait = 10s;
  RunningServer srv(timings);
  FakeExtension stalled(srv.port());
  stalled.hello("dev-1");
  ASSERT_TRUE(srv.waitForCount(1));
  // The extension reads nothing more: a message larger than the loopback buffers cannot finish,
  // and the message queued behind it cannot start.
  auto big = srv.call("big", {{"blob", std::string(32u << 20, 'x')}});
  auto behind = srv.call("small");
  EXPECT_EQ(big.get(), "error: websocket send timed out");
  const auto second = behind.get();
  // Which error the queued call gets depends on timing: it may be failed together with the
  // connection, or by its own write when that is tried on the closed socket.
  EXPECT_TRUE(second == "error: extension disconnected" ||
              second.starts_with("error: failed to write msg: "))
      << second;
  EXPECT_TRUE(srv.waitForCount(0));
  EXPECT_EQ(srv.hub().pendingCount(), 0u);
}

TEST(Hub, DisconnectFailsWaitingCalls) {
  RunningServer srv;
  auto ext = std::make_unique<FakeExtension>(srv.port());
  ext->hello("dev-1");
  auto a = srv.call("a");
  auto b = srv.call("b");
  // Both calls are read before the close, so both are known to be in flight when the connection
  // ends.
  ASSERT_FALSE(nextCallID(*ext).empty());
  ASSERT_FALSE(nextCallID(*ext).empty());
  ext->close();
  EXPECT_EQ(a.get(), "error: extension disconnected");
  EXPECT_EQ(b.get(), "error: extension disconnected");
  EXPECT_TRUE(srv.waitForCount(0));
  EXPECT_EQ(srv.hub().pendingCount(), 0u);
}

// The peer sends a close frame but keeps its TCP socket open. The hub must fail the waiting call
// on the frame itself and, after closeGrace, stop waiting for the peer to hang up.
TEST(Hub, CloseFrameEndsTheConnectionEvenWhenTheSocketStaysOpen) {
  auto timings = fastTimings();
  timings.resultWait = 30s;  // the call must end by the close frame, not by its time-out
  timings.closeGrace = 300ms;
  RunningServer srv(timings);
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  auto waiting = srv.call("navigate");
  ASSERT_FALSE(nextCallID(ext).empty());

  ext.sendCloseFrameOnly();
  // Bounding the wait at 5 s makes a regression fail here instead of sitting out the 30 s result
  // wait.
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "error: extension disconnected");
  EXPECT_TRUE(srv.waitForCount(0));
  // The daemon answers the close and then cuts the connection the peer left open.
  EXPECT_TRUE(ext.awaitSocketClosed(5s));
}

// The call is made with no browser connected and must be held until one says hello, 150 ms into a
// target wait of 5 s.
TEST(Hub, WaitsForABrowserThatConnectsLater) {
  auto timings = fastTimings();
  timings.targetWait = 5s;
  RunningServer srv(timings);
  auto call = srv.call("navigate");
  std::this_thread::sleep_for(150ms);
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  const auto id = nextCallID(ext);
  // The counter starts at 1 for each server, and the time spent waiting for a browser uses up no
  // id.
  EXPECT_EQ(id, "r1");
  ext.send(result(id, R"({"data":"done"})"));
  EXPECT_EQ(call.get(), R"("done")");
}

// The two messages differ on purpose: a call without a deviceId reports that no extension is
// connected, while one that names a device tells the caller to choose again.
TEST(Hub, NoBrowserErrors) {
  RunningServer srv;  // 400 ms target wait
  EXPECT_EQ(srv.call("x").get(), "error: extension not connected");
  EXPECT_EQ(srv.call("x", {}, {}, "dev-9").get(),
            "error: the selected browser is not connected \u2014 call list_connected_browsers "
            "and select_browser again");
}

// With two browsers and no deviceId the hub cannot choose, and waiting longer would not help, so
// the call fails immediately with instructions for the caller.
TEST(Hub, SeveralBrowsersFailAtOnce) {
  auto timings = fastTimings();
  timings.targetWait = 30s;  // the error must not wait for this
  RunningServer srv(timings);
  FakeExtension a(srv.port()), b(srv.port());
  a.hello("dev-a");
  b.hello("dev-b");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(srv.call("x").get(),
            "error: Multiple Chrome browsers are connected and none has been selected for this "
            "session. Call list_connected_browsers to see them, then ask the user which browser "
            "to use (show each display name with its deviceId) and call select_browser with the "
            "chosen deviceId.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // Naming the device settles the choice, so the same call now goes through.
  auto toB = srv.call("x", {}, {}, "dev-b");
  b.send(result(nextCallID(b), R"({"data":"b"})"));
  EXPECT_EQ(toB.get(), R"("b")");
}

// A call bound to dev-1 has to wait for dev-1 to return, even though another browser is connected
// and free all the while.
TEST(Hub, DeviceWaitNeverSwitchesBrowser) {
  auto timings = fastTimings();
  timings.targetWait = 5s;
  RunningServer srv(timings);
  FakeExtension other(srv.port());
  other.hello("dev-other");
  auto gone = std::make_unique<FakeExtension>(srv.port());
  gone->hello("dev-1");
  gone->close();
  // The count must drop to 1 before the call is made; otherwise the call could still be sent to
  // the dev-1 connection that is closing.
  ASSERT_TRUE(srv.waitForCount(1));
  auto call = srv.call("x", {}, {}, "dev-1");
  std::this_thread::sleep_for(150ms);
  FakeExtension back(srv.port());
  back.hello("dev-1");
  back.send(result(nextCallID(back), R"({"data":"back"})"));
  EXPECT_EQ(call.get(), R"("back")");
  EXPECT_FALSE(other.read(50ms));  // nothing went to the other browser
}

// Ids rise by one for each call, whether or not the result carries data. The payload "{}" has
// neither data nor error and still completes its call.
TEST(Hub, RequestIDsCountUp) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  for (int i = 1; i <= 3; ++i) {
    auto call = srv.call("x");
    const auto id = nextCallID(ext);
    EXPECT_EQ(id, "r" + std::to_string(i));
    ext.send(result(id, "{}"));
    call.get();
  }
}

TEST(Hub, OversizedMessageEndsTheConnection) {
  auto timings = fastTimings();
  timings.resultWait = 30s;  // the call must end by the disconnect, not by its time-out
  RunningServer srv(timings);
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  auto call = srv.call("screenshot");
  const auto id = nextCallID(ext);
  const std::string prefix =
      R"({"type":"tool_result","responseToRequestId":")" + id + R"(","payload":{"data":")";
  // The 3 stands for the closing quote and two braces. With id "r1" the prefix is 68 bytes, so the
  // fill is kMaxMessage - 70 and the total 68 + kMaxMessage - 70 + 3 = kMaxMessage + 1, one byte
  // over the limit.
  std::string big = prefix + std::string(server::kMaxMessage + 1 - prefix.size() - 3, 'A') + "\"}}";
  ASSERT_EQ(big.size(), server::kMaxMessage + 1);
  ext.send(big);
  auto reason = ext.awaitClose();
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->code, websocket::close_code::too_big);
  EXPECT_EQ(call.get(), "error: extension disconnected");
  EXPECT_TRUE(srv.waitForCount(0));
}

// The counterpart of the oversized message: the limit is inclusive, so a message of exactly
// kMaxMessage bytes must be delivered whole.
TEST(Hub, MessageOfExactlyTheLimitIsAccepted) {
  auto timings = fastTimings();
  timings.resultWait = 30s;
  RunningServer srv(timings);
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  auto call = srv.call("screenshot");
  const auto id = nextCallID(ext);
  const std::string prefix =
      R"({"type":"tool_result","responseToRequestId":")" + id + R"(","payload":{"data":")";
  const std::size_t fill = server::kMaxMessage - prefix.size() - 3;
  ext.send(prefix + std::string(fill, 'B') + "\"}}");
  const auto data = call.get();
  // The result is the raw JSON string, so its two quotes add 2 to the fill.
  EXPECT_EQ(data.size(), fill + 2);
}

struct Refusal {
  std::map<std::string, std::string> headers;
  std::string error;  // empty: the upgrade is accepted
};

TEST(Hub, OriginAndHostChecksOnUpgrade) {
  RunningServer srv;
  const auto port = std::to_string(srv.port());
  const Refusal cases[] = {
      {{}, ""},
      {{{"Origin", "chrome-extension://abcdef"}}, ""},
      {{{"Origin", "moz-extension://1234-5678"}}, ""},
      {{{"Origin", "safari-web-extension://ABC"}}, ""},
      {{{"Host", "localhost:" + port}}, ""},
      {{{"Host", "[::1]:" + port}}, ""},
      {{{"Origin", "https://evil.example"}}, "origin not allowed"},
      {{{"Origin", "null"}}, "origin not allowed"},
      {{{"Origin", "chrome-extension://"}}, "origin not allowed"},
      {{{"Origin", "http://127.0.0.1:" + port}}, "origin not allowed"},
      {{{"Host", "evil.example:" + port}}, "host not allowed"},
      {{{"Host", "127.0.0.1:1"}}, "host not allowed"},
      {{{"Host", "127.0.0.1"}}, "host not allowed"},
  };
  for (const auto& c : cases) {
    // The handshake headers are added to a copy and are the same in each case, so that only Origin
    // or Host can decide the outcome.
    auto headers = c.headers;
    headers["Upgrade"] = "websocket";
    headers["Connection"] = "Upgrade";
    headers["Sec-WebSocket-Key"] = "dGhlIHNhbXBsZSBub25jZQ==";
    headers["Sec-WebSocket-Version"] = "13";
    auto reply = httpRequest(srv.port(), http::verb::get, "/ws", "", headers);
    if (c.error.empty()) {
      EXPECT_EQ(reply.status, 101u);
      // The server accepts without choosing a subprotocol or an extension, so neither header may
      // appear in the reply.
      EXPECT_EQ(reply.headers.count("Sec-WebSocket-Protocol"), 0u);
      EXPECT_EQ(reply.headers.count("Sec-WebSocket-Extensions"), 0u);
    } else {
      EXPECT_EQ(reply.status, 403u);
      EXPECT_EQ(reply.headers["Content-Type"], "application/json");
      EXPECT_EQ(reply.body, R"({"error":")" + c.error + "\"}\n");
    }
  }
  // The same checks through a real client.
  EXPECT_ANY_THROW(FakeExtension(srv.port(), {{"Origin", "https://evil.example"}}));
  FakeExtension ext(srv.port(), {{"Origin", "chrome-extension://abc"}});
  ext.hello("dev-1");
  EXPECT_TRUE(srv.hub().HasBrowser("dev-1"));
}

// The path must match exactly, so "/ws/" is not found while "/ws" is. A plain GET on "/ws" reaches
// the endpoint but gets 400, and none of these requests may leave a browser registered.
TEST(Hub, OtherPathsAndBadHandshakes) {
  RunningServer srv;
  auto missing = httpRequest(srv.port(), http::verb::get, "/nothing");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, "404 page not found\n");
  EXPECT_EQ(missing.headers["Content-Type"], "text/plain; charset=utf-8");
  auto wsSlash = httpRequest(srv.port(), http::verb::get, "/ws/");
  EXPECT_EQ(wsSlash.status, 404u);
  auto plain = httpRequest(srv.port(), http::verb::get, "/ws");
  EXPECT_EQ(plain.status, 400u);  // not a WebSocket handshake
  EXPECT_EQ(srv.hub().Count(), 0u);
}

}  // namespace
}  // namespace daemon_test
