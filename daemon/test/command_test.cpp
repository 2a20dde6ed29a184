// POST /command and the browser choice (/browsers, /select) over real loopback sockets.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <csignal>
#include <fstream>
#include <future>
#include <random>

#include "common/testing/files.h"
#include "common/testing/temp_dir.h"
#include "daemon/internal/server/capture.h"
#include "daemon/test/support/test_server.h"

namespace daemon_test {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;

// Blocks until the reply is there. A test that also has to answer the tool call therefore runs
// this on another thread.
HttpReply command(std::uint16_t port, const std::string& body) {
  return httpRequest(port, http::verb::post, "/command", body);
}

// Answers the next tool call with `payload` and gives the call's message.
json::object answer(FakeExtension& ext, const std::string& payload) {
  // An empty object stands for "no call came", so the caller's checks on the message fail instead
  // of this helper.
  auto call = ext.readNonPing();
  if (!call) return {};
  // The payload is pasted in as text, not parsed and written again, so a test controls the exact
  // bytes that the server receives.
  ext.send(R"({"type":"tool_result","responseToRequestId":")" +
           std::string((*call)["requestId"].as_string()) + R"(","payload":)" + payload + "}");
  return *call;
}

// The folder may not exist before the first capture, which counts as no files. The order of a
// directory listing is unspecified, so tests check that there is one file before using files[0].
std::vector<fs::path> captures(const RunningServer& srv) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(srv.installDir()) / "captures";
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

TEST(Command, MethodAndBodyErrors) {
  RunningServer srv;
  // The method is refused before any body is looked at.
  for (const char* target : {"/command", "/select"}) {
    const auto reply = httpRequest(srv.port(), http::verb::get, target);
    EXPECT_EQ(reply.status, 405u) << target;
    EXPECT_EQ(reply.body, "{\"error\":\"POST only\"}\n") << target;
  }
  // A missing, empty or non-string action, args that are not an object, and broken JSON all get
  // the same 400. The last body is well-formed, but its number -1e400 is beyond the range of a
  // double; refusing it here keeps every forwarded number finite.
  for (const char* body :
       {"", "{}", R"({"action":""})", R"({"action":"x","args":[1]})", "not json", R"({"action":5})",
        "[]", R"({"action":"x")", R"({"action":"x","args":{"n":[-1e400]}})"}) {
    const auto reply = command(srv.port(), body);
    EXPECT_EQ(reply.status, 400u) << body;
    EXPECT_EQ(reply.body, "{\"error\":\"invalid request; expected {action, args, session}\"}\n")
        << body;
  }
  // An absent, empty or non-string deviceId and a body that is not JSON share one reply.
  for (const char* body : {"", "{}", R"({"deviceId":""})", R"({"deviceId":7})", "x"}) {
    const auto reply = httpRequest(srv.port(), http::verb::post, "/select", body);
    EXPECT_EQ(reply.status, 400u) << body;
    EXPECT_EQ(reply.body, "{\"error\":\"expected {deviceId}\"}\n") << body;
  }
}

TEST(Command, ForwardsAndReturnsDataUnchanged) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  // Only the first JSON value of the body counts.
  auto reply = std::async(std::launch::async, [&] {
    // Runs on its own thread because the reply comes only after this thread, playing the
    // extension, has answered.
    return command(srv.port(),
                   R"({"action":"navigate","args":{"url":"https://a.example"},"session":"s1",)"
                   R"("extra":1} trailing)");
  });
  // The odd spacing and the 1.50 would not survive parsing and writing again, so the body check
  // below proves that the bytes passed through untouched.
  auto call = answer(ext, R"({"data": { "ok" : true, "n":1.50 }})");
  // `action` is forwarded as `name`, and the unknown member `extra` is dropped.
  EXPECT_EQ(json::serialize(call["payload"]),
            R"({"name":"navigate","args":{"url":"https://a.example"},"session":"s1"})");
  const auto r = reply.get();
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(r.body, R"({ "ok" : true, "n":1.50 })");

  // Empty data becomes null; an error is 200 with only `error`.
  reply = std::async(std::launch::async, [&] { return command(srv.port(), R"({"action":"x"})"); });
  // A payload without data still counts as an answer.
  answer(ext, "{}");
  EXPECT_EQ(reply.get().body, "null");
  reply = std::async(std::launch::async, [&] { return command(srv.port(), R"({"action":"x"})"); });
  answer(ext, R"({"error":"tab <gone> & closed"})");
  const auto failed = reply.get();
  // A failure reported by the browser is not an HTTP failure, so clients must look for `error` in
  // a 200 reply.
  EXPECT_EQ(failed.status, 200u);
  EXPECT_EQ(failed.body, "{\"error\":\"tab \\u003cgone\\u003e \\u0026 closed\"}\n");
}

TEST(Command, NoExtensionAndSeveralExtensions) {
  RunningServer srv;
  // With no browser connected the reply comes at once, so no second thread is needed.
  EXPECT_EQ(command(srv.port(), R"({"action":"x"})").body,
            "{\"error\":\"extension not connected\"}\n");
  FakeExtension a(srv.port()), b(srv.port());
  a.hello("dev-a");
  b.hello("dev-b");
  // Two browsers are connected and none is chosen, so the daemon asks for a choice instead of
  // picking one.
  const auto r = command(srv.port(), R"({"action":"x"})");
  EXPECT_EQ(json::parse(r.body).at("error"), hub::kSeveralBrowsers);
}

TEST(Command, DeviceChoiceAndSelection) {
  RunningServer srv;
  FakeExtension a(srv.port());
  a.hello("dev-a");
  // An unknown deviceId is passed over: the only extension gets the call.
  auto reply = std::async(std::launch::async, [&] {
    return command(srv.port(), R"({"action":"x","deviceId":"gone"})");
  });
  answer(a, R"({"data":"from-a"})");
  EXPECT_EQ(reply.get().body, R"("from-a")");

  FakeExtension b(srv.port());
  b.hello("dev-b");
  // Selecting an unknown browser is a 200 with an error and the current list, so the client can
  // choose again. Nothing is saved, as the missing file shows.
  auto sel = httpRequest(srv.port(), http::verb::post, "/select", R"({"deviceId":"nope"})");
  EXPECT_EQ(sel.status, 200u);
  auto body = json::parse(sel.body).as_object();
  EXPECT_EQ(body.at("error"),
            "that browser is not connected; call /browsers (list_connected_browsers) for the "
            "current list");
  EXPECT_EQ(body.at("browsers").as_array().size(), 2u);
  EXPECT_FALSE(fs::exists(fs::path(srv.installDir()) / "selected-browser"));

  sel = httpRequest(srv.port(), http::verb::post, "/select", R"({"deviceId":"dev-b"})");
  body = json::parse(sel.body).as_object();
  EXPECT_EQ(body.at("selected_device_id"), "dev-b");
  EXPECT_EQ(body.at("browsers").as_array().size(), 2u);
  // The file holds the bare id with no newline.
  EXPECT_EQ(readFile(fs::path(srv.installDir()) / "selected-browser"), "dev-b");
  // Mode 0644: readable by everyone, writable by the owner.
  EXPECT_EQ(fs::status(fs::path(srv.installDir()) / "selected-browser").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  auto listed = json::parse(httpRequest(srv.port(), http::verb::get, "/browsers").body);
  EXPECT_EQ(listed.at("selected_device_id"), "dev-b");
  EXPECT_EQ(json::parse(httpRequest(srv.port(), http::verb::get, "/status").body)
                .at("selected_device_id"),
            "dev-b");

  // The selection picks among several; the request's own deviceId wins over it.
  reply = std::async(std::launch::async, [&] { return command(srv.port(), R"({"action":"x"})"); });
  answer(b, R"({"data":"from-b"})");
  EXPECT_EQ(reply.get().body, R"("from-b")");
  reply = std::async(std::launch::async,
                     [&] { return command(srv.port(), R"({"action":"x","deviceId":"dev-a"})"); });
  // dev-b is still selected, so an answer from `a` shows that the request's own deviceId came
  // first.
  answer(a, R"({"data":"from-a"})");
  EXPECT_EQ(reply.get().body, R"("from-a")");

  // A new server on the same install folder loads the selection.
  RunningServer again(fastTimings(), srv.installDir());
  // No extension has connected to this second server, so the id can only come from the saved file.
  EXPECT_EQ(json::parse(httpRequest(again.port(), http::verb::get, "/browsers").body)
                .at("selected_device_id"),
            "dev-b");
}

TEST(Command, ClientGoingAwayAbandonsTheCall) {
  auto timings = fastTimings();
  // Longer than the 5 seconds polled below. Otherwise the call could vanish through its own
  // timeout and the test would pass without the server noticing the client leave.
  timings.resultWait = 30s;
  RunningServer srv(timings);
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  socket.connect({asio::ip::make_address("127.0.0.1"), srv.port()});
  const std::string body = R"({"action":"slow"})";
  // Written on a raw socket because the test has to close the connection before any reply, which
  // httpRequest does not allow.
  asio::write(
      socket,
      asio::buffer("POST /command HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(srv.port()) +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  // Once the extension has read the call it must be pending, so the count below does not race with
  // the request.
  ASSERT_TRUE(ext.readNonPing());
  EXPECT_EQ(srv.hub().pendingCount(), 1u);
  socket.close();
  // The server notices the closed socket on its own time, so the count is polled up to a deadline.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (srv.hub().pendingCount() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(srv.hub().pendingCount(), 0u);
}

TEST(Capture, ScreenshotAndPdfAreStored) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  // "aGVsbG8=" is "hello"; line breaks inside are skipped.
  auto reply = std::async(std::launch::async,
                          [&] { return command(srv.port(), R"({"action":"screenshot"})"); });
  // Mixes fields that are kept, a null height and an unlisted tabId, to show below which of them
  // reach the reply.
  answer(ext, R"({"data":{"base64":"aGVs\r\nbG8=","format":"jpeg","mimeType":"image/jpeg",)"
              R"("width":800,"height":null,"viewportWidth":1280,"pageTitle":"A<b>","tabId":3}})");
  const auto shotText = reply.get().body;
  // Sorted keys, <, > and & escaped, no trailing newline.
  EXPECT_EQ(shotText.substr(0, 40), R"({"base64":"aGVs\r\nbG8=","format":"jpeg")");
  EXPECT_NE(shotText.find(R"("pageTitle":"A\u003cb\u003e")"), std::string::npos);
  EXPECT_EQ(shotText.back(), '}');
  auto shot = json::parse(shotText).as_object();
  auto files = captures(srv);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(shot.at("path"), files[0].c_str());
  EXPECT_EQ(files[0].extension(), ".jpg");
  EXPECT_EQ(files[0].filename().string().substr(0, 4), "cap-");
  EXPECT_EQ(readFile(files[0]), "hello");
  // Mode 0600: a capture can show private pages, so only the owner may read it.
  EXPECT_EQ(fs::status(files[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The file name differs from run to run, so the path is checked above and removed before the
  // rest is compared. Object comparison ignores key order. The null height and the tabId are gone,
  // and sizeBytes is the decoded size, 5.
  shot.erase("path");
  EXPECT_EQ(shot, json::parse(R"({"mimeType":"image/jpeg","sizeBytes":5,"format":"jpeg",)"
                              R"("pageTitle":"A<b>","base64":"aGVs\r\nbG8=","width":800,)"
                              R"("viewportWidth":1280})"));

  reply = std::async(std::launch::async,
                     [&] { return command(srv.port(), R"({"action":"save_as_pdf"})"); });
  // For a PDF neither the Base64 text nor the width comes back. Eight characters with two '='
  // decode to 8 / 4 * 3 - 2 = 4 bytes, the size expected below.
  answer(ext, R"({"data":{"base64":"JVBERg==","width":5}})");
  const auto pdf = json::parse(reply.get().body).as_object();
  EXPECT_EQ(pdf.size(), 3u);  // path, mimeType null, sizeBytes
  EXPECT_TRUE(pdf.at("mimeType").is_null());
  EXPECT_EQ(pdf.at("sizeBytes"), 4);
  EXPECT_EQ(fs::path(std::string(pdf.at("path").as_string())).extension(), ".pdf");
  // The screenshot stored earlier is still there beside the PDF.
  EXPECT_EQ(captures(srv).size(), 2u);
}

TEST(Capture, UnusableResultsComeBackUnchanged) {
  RunningServer srv;
  FakeExtension ext(srv.port());
  ext.hello("dev-1");
  // In turn: no base64, an empty one, a number, a character outside the alphabet, missing padding,
  // '=' in the middle, and data that is not an object. Each must come back byte for byte, so a
  // result that cannot be stored is still delivered.
  for (const char* data :
       {R"({"format":"png"})", R"({"base64":""})", R"({"base64":7})", R"({"base64":"a$=="})",
        R"({"base64":"aGVsbG8"})", R"({"base64":"aG=Vs"})", R"("text")", R"([1,2])"}) {
    auto reply = std::async(std::launch::async,
                            [&] { return command(srv.port(), R"({"action":"screenshot"})"); });
    answer(ext, std::string(R"({"data":)") + data + "}");
    EXPECT_EQ(reply.get().body, data);
  }
  EXPECT_TRUE(captures(srv).empty());
  // Other actions are never stored.
  auto reply = std::async(std::launch::async,
                          [&] { return command(srv.port(), R"({"action":"Screenshot"})"); });
  // The action is compared with case, so "Screenshot" is an ordinary action even though its data
  // would decode.
  answer(ext, R"({"data":{"base64":"aGVsbG8="}})");
  EXPECT_EQ(reply.get().body, R"({"base64":"aGVsbG8="})");
}

// `size` random bytes, the same for every run.
std::string randomBytes(std::size_t size) {
  // A fixed seed makes a failure repeatable; the C++ standard fixes this engine's output, so the
  // bytes are the same on every platform.
  std::mt19937_64 random(20261215);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string base64Of(const std::string& bytes) {
  namespace base64 = boost::beast::detail::base64;
  std::string text(base64::encoded_size(bytes.size()), '\0');
  // encode returns the number of characters written, and the text is cut to that length.
  text.resize(base64::encode(text.data(), bytes.data(), bytes.size()));
  return text;
}

// A screenshot of 16 MiB of Base64 text, its message sent in frames of a few MiB, one at a
// time: a small call to another browser on another connection completes meanwhile, and the
// screenshot's file holds exactly the decoded bytes and its reply exactly the text.
TEST(Capture, LargeScreenshotIsExactAndOtherCallsGoOn) {
  // Sending tens of MiB may take longer than the usual short limits of the tests.
  auto timings = fastTimings();
  // Raised together with the client's own 60-second limit below; with either left short, a slow
  // machine would fail the test.
  timings.resultWait = 60s;
  RunningServer srv(timings);
  FakeExtension shooter(srv.port()), other(srv.port());
  shooter.hello("dev-shot");
  other.hello("dev-other");
  // 12 MiB is a multiple of 3 bytes, so the text is exactly 12 * 4 / 3 = 16 MiB with no padding.
  const auto bytes = randomBytes(12u << 20);
  const auto text = base64Of(bytes);

  auto shot = std::async(std::launch::async, [&] {
    return httpRequest(srv.port(), http::verb::post, "/command",
                       R"({"action":"screenshot","deviceId":"dev-shot"})", {}, 60s);
  });
  const auto call = shooter.readNonPing();
  // Without the call there is no request id to answer, so the test cannot go on.
  ASSERT_TRUE(call);
  const std::string message = R"({"type":"tool_result","responseToRequestId":")" +
                              std::string((*call).at("requestId").as_string()) +
                              R"(","payload":{"data":{"base64":")" + text +
                              R"(","format":"png","width":4096,"pageTitle":"Big"}}})";
  constexpr std::size_t kFrame = 5u << 20;
  for (std::size_t at = 0; at < message.size(); at += kFrame) {
    // The message is slightly over 16 MiB, so it goes out in four pieces starting at 0, 5, 10 and
    // 15 MiB. Only the last has 15 + 5 >= 16 and is marked final.
    shooter.sendFragment(message.substr(at, kFrame), at + kFrame >= message.size());
    if (at == 0) {
      // The screenshot's message is half sent; a small call still goes through.
      auto small = std::async(std::launch::async, [&] {
        return command(srv.port(), R"({"action":"x","deviceId":"dev-other"})");
      });
      answer(other, R"({"data":{"ok":1}})");
      // Waits for the small reply before the next piece is sent, so that call has to complete
      // while the large message is still unfinished.
      EXPECT_EQ(small.get().body, R"({"ok":1})");
    }
  }

  const auto reply = shot.get();
  ASSERT_EQ(reply.status, 200u);
  // Keys come out sorted, and mimeType is null because the result had none. The reply is compared
  // as text, not parsed, to hold it to exact bytes.
  const std::string head = R"({"base64":")" + text + R"(","format":"png","mimeType":null,)";
  ASSERT_EQ(reply.body.substr(0, head.size()), head);
  const auto files = captures(srv);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(reply.body.substr(head.size()), R"("pageTitle":"Big","path":")" + files[0].string() +
                                                R"(","sizeBytes":)" + std::to_string(bytes.size()) +
                                                R"(,"width":4096})");
  // A plain comparison keeps a failure from printing 12 MiB of random bytes.
  EXPECT_TRUE(readFile(files[0]) == bytes);
}

// Results whose Base64 text is found by parsing them whole (escapes in it, the key escaped or
// given twice) store the same bytes as plain ones; a fault late in a long text stores nothing.
TEST(Capture, TextInEveryFormIsDecodedAlike) {
  TempDir dir;
  // persistCapture is called directly, with no server running; the configuration supplies the
  // folder to store in.
  const config::Config cfg{.Port = 0, .InstallDir = dir.path().string()};
  // Again a multiple of 3 bytes, so the text has no padding and its last eight characters can be
  // swapped for others below.
  const auto bytes = randomBytes(3u << 20);
  const auto text = base64Of(bytes);
  // The backslashes are part of the JSON text, so the escapes must be resolved before decoding.
  // 1000 is a multiple of 4, which puts the break between two Base64 groups.
  const auto withBreaks = text.substr(0, 1000) + "\\r\\n" + text.substr(1000);
  const struct {
    std::string result;
    bool stored;
  } cases[] = {
      {R"({"base64":")" + text + R"("})", true},
      {R"({"base64":")" + withBreaks + R"("})", true},
      {R"({"\u0062ase64":")" + text + R"("})", true},
      {R"({"base64":"QUJD","base64":")" + text + R"("})", true},
      {R"({"base64":")" + text.substr(0, text.size() - 8) + R"(A$AAAAAA"})", false},
      {R"({"base64":")" + text + R"(",)", false},
      {R"({"base64":")" + text + R"(","format":"png","x":[)" + std::string(40, '[') +
           std::string(40, ']') + "]}",
       false},
  };
  for (const auto& c : cases) {
    const auto out = server::persistCapture(cfg, c.result, "save_as_pdf");
    const auto path = fs::path(dir.path()) / "captures";
    if (!c.stored) {
      // The first 40 characters are enough to name the case; the whole text would be megabytes.
      EXPECT_EQ(out, c.result) << c.result.substr(0, 40);
      continue;
    }
    const auto reply = json::parse(out).as_object();
    const auto file = std::string(reply.at("path").as_string());
    EXPECT_TRUE(readFile(file) == bytes) << c.result.substr(0, 40);
    // Removes what a good case stored, so anything left after the loop was left by a failing one.
    fs::remove(file);
  }
  EXPECT_TRUE(!fs::exists(fs::path(dir.path()) / "captures") ||
              fs::is_empty(fs::path(dir.path()) / "captures"));

  // A screenshot result shorter than any heap buffer is echoed all the same.
  const auto reply = server::persistCapture(cfg, R"({"base64":"aGk="})", "screenshot");
  const auto file = std::string(json::parse(reply).at("path").as_string());
  // Four characters with one '=' decode to 4 - 1 - 1 = 2 bytes, so sizeBytes is 2.
  EXPECT_EQ(reply, R"({"base64":"aGk=","mimeType":null,"path":")" + file + R"(","sizeBytes":2})");
  EXPECT_EQ(readFile(file), "hi");
}

TEST(Capture, FailedWriteLeavesNoFile) {
  TempDir dir;
  config::Config cfg{.Port = 0, .InstallDir = dir.path().string()};
  // 4000 characters decode to 4000 / 4 * 3 = 3000 bytes, well past the limit of 1000 set below.
  const std::string result = R"({"base64":")" + std::string(4000, 'A') + R"("})";
  // A file size limit makes the write fail part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
  // process. The old limit is kept so that it can be put back.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, because a process without privileges could not raise the hard
  // one again.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, so it is lifted right after this call, before any check
  // writes output of its own.
  const auto out = server::persistCapture(cfg, result, "screenshot");
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The caller still gets the result as it came, and the captures folder exists but holds no
  // partial file.
  EXPECT_EQ(out, result);
  EXPECT_TRUE(fs::is_empty(dir.path() / "captures"));

  // A captures path that is not a folder fails the same way.
  TempDir other;
  // The folder's name is taken by a plain file, so it cannot be created.
  std::ofstream(other.path() / "captures") << "x";
  config::Config blocked{.Port = 0, .InstallDir = other.path().string()};
  EXPECT_EQ(server::persistCapture(blocked, result, "screenshot"), result);
}

}  // namespace
}  // namespace daemon_test
