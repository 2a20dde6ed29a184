// The library through its C interface, with the simulated guest. Each test runs in a process of
// its own, so handle numbers start afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <thread>

#include "vm/test/CInterface.h"
#include "vm/test/TestSupport.h"

namespace {

using namespace guestvm_test;
namespace json = boost::json;
using Clock = std::chrono::steady_clock;

// Both port numbers must match the keys in kPorts.
constexpr uint32_t kEchoPort = 1024;
constexpr uint32_t kReportPort = 1025;
// A fragment without the enclosing braces, so that a test can join it with other keys into one
// description.
const std::string kPorts = R"("ports":{"1024":"echo","1025":"vmfs"})";

// Gives a test its own directory and a guest that boots in 10 ms with both ports open. A test that
// needs a different guest calls describeGuest again before it starts the machine, because a start
// uses the description in force at that moment.
class CInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { describeGuest("{\"bootMs\":10," + kPorts + "}"); }

  // A created machine; fails the test when creation fails.
  uint64_t created(const json::object& options) {
    uint64_t handle = 0;
    EXPECT_EQ(create(options, &handle), (Outcome{0, ""}));
    return handle;
  }
  uint64_t created() { return created(machineOptions(dir)); }

  uint64_t running(const json::object& options) {
    const uint64_t handle = created(options);
    EXPECT_EQ(start(handle), (Outcome{0, ""}));
    return handle;
  }
  uint64_t running() { return running(machineOptions(dir)); }

  // What the guest's report port says its "vmfs" file system shows.
  json::object vmfsReport(uint64_t handle) {
    int32_t fd = -1;
    EXPECT_EQ(connect(handle, kReportPort, &fd), (Outcome{0, ""}));
    // The report has no length in front; it is complete when the guest closes the connection, so
    // this reads to the end.
    const std::string report = readToEnd(fd);
    ::close(fd);
    EXPECT_TRUE(report.ends_with("\n"));
    return json::parse(report).as_object().at("directories").as_object();
  }

  TempDir dir;
};

TEST_F(CInterfaceTest, IsSupported) {
  EXPECT_EQ(vz_is_supported(), 1);
}

// A successful creation moves the numbering on by two, so the first handle is 2 and the second is
// 4.
TEST_F(CInterfaceTest, HandlesGoTwoAtATime) {
  EXPECT_EQ(created(), 2u);
  EXPECT_EQ(created(), 4u);
}

// Text that cannot be decoded into options is refused before the numbering moves, so the machine
// created at the end still gets 2, as if it were the first.
TEST_F(CInterfaceTest, DecodingFailureConsumesNoNumber) {
  for (const std::string text : {"not json", "{}", R"({"cpus": 4.5})"}) {
    // A marker value: finding 99 again afterwards shows that the failed call did not write the
    // handle.
    uint64_t handle = 99;
    const Outcome outcome = create(text, &handle);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_TRUE(outcome.error.starts_with("createVM: ")) << outcome.error;
    EXPECT_EQ(handle, 99u);
  }
  auto options = machineOptions(dir);
  options.erase("bundlePath");
  uint64_t handle = 99;
  EXPECT_EQ(create(options, &handle), (Outcome{-1, "createVM: missing key \"bundlePath\""}));
  EXPECT_EQ(created(), 2u);
}

// Options that decode well but are refused at construction do use up a number. The memory size of
// 0 takes one; the size of -1 already fails in decoding and takes none. The next machine therefore
// gets 3, where it would get 2 without the failures and 4 if both had counted.
TEST_F(CInterfaceTest, ConstructionFailureConsumesANumber) {
  auto options = machineOptions(dir);
  options["memoryGB"] = 0;
  uint64_t handle = 99;
  EXPECT_EQ(create(options, &handle),
            (Outcome{-1,
                     "createVM: Invalid virtual machine configuration. The memory size must be "
                     "at least 128 MB."}));
  EXPECT_EQ(handle, 99u);
  options["memoryGB"] = -1;
  EXPECT_EQ(create(options, &handle),
            (Outcome{-1, "createVM: key \"memoryGB\": must be between 0 and 17179869183"}));
  EXPECT_EQ(created(), 3u);
}

// A machine that exists but was never started reports state -1, the same as an unknown handle.
// Stopping it succeeds with nothing to do, while connecting and mounting fail.
TEST_F(CInterfaceTest, NeverStartedMachine) {
  const uint64_t handle = created();
  EXPECT_EQ(vz_vm_state(handle), -1);
  // The slot points at a local variable, so an unchanged pointer proves that a successful call
  // leaves the slot alone. The stop wrapper cannot show this, because it begins with null.
  char sentinel = 0;
  char* error = &sentinel;
  EXPECT_EQ(vz_stop_vm(handle, 1, 5, &error), 0);
  EXPECT_EQ(error, &sentinel);
  int32_t fd = 77;
  EXPECT_EQ(connect(handle, kEchoPort, &fd), (Outcome{-1, "VM not started or no such handle: 2"}));
  EXPECT_EQ(fd, 77);
  EXPECT_EQ(mount(handle, "data", dir.str(), false),
            (Outcome{-1, "mountPath: mountDirectory: VM not started"}));
}

// After a stop the state is 0, not the -1 of a machine that was never started, and the same handle
// can be started again.
TEST_F(CInterfaceTest, StartsStopsAndStartsAgain) {
  auto options = machineOptions(dir);
  options["consoleLogPath"] = dir.file("console.log");
  const uint64_t handle = running(options);
  EXPECT_EQ(vz_vm_state(handle), 1);
  EXPECT_EQ(readFile(dir.file("console.log")), "[guest] velto-daemon up\n");
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
  EXPECT_EQ(vz_vm_state(handle), 0);
  EXPECT_EQ(start(handle), (Outcome{0, ""}));
  EXPECT_EQ(vz_vm_state(handle), 1);
  // The second start adds its line after the first, so the log is appended to and not truncated.
  EXPECT_EQ(readFile(dir.file("console.log")),
            "[guest] velto-daemon up\n[guest] velto-daemon up\n");
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

// A refused start must leave the running instance as it was: the state stays 1, the echo port
// still answers, and after a stop the handle can be started again.
TEST_F(CInterfaceTest, SecondStartOfARunningMachineIsRefused) {
  const uint64_t handle = running();
  EXPECT_EQ(start(handle), (Outcome{-1, "startVM: VM is already running"}));
  EXPECT_EQ(vz_vm_state(handle), 1);
  // The first instance is still the one in use.
  int32_t fd = -1;
  ASSERT_EQ(connect(handle, kEchoPort, &fd), (Outcome{0, ""}));
  ASSERT_TRUE(writeAll(fd, "ping"));
  EXPECT_EQ(readExactly(fd, 4), "ping");
  ::close(fd);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
  EXPECT_EQ(start(handle), (Outcome{0, ""}));
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

TEST_F(CInterfaceTest, StartWhileStartingIsRefused) {
  // A boot of a full second leaves time to make the second call while the first is still under
  // way.
  describeGuest("{\"bootMs\":1000}");
  const uint64_t handle = created();
  // A start returns only when the boot has ended, so the first one needs a thread of its own. The
  // loop below waits for state 4, which shows that this start has begun; without it, the call on
  // the main thread could come first and win.
  std::thread first([&] { EXPECT_EQ(start(handle), (Outcome{0, ""})); });
  while (vz_vm_state(handle) != 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(start(handle), (Outcome{-1, "startVM: VM is already running"}));
  first.join();
  EXPECT_EQ(vz_vm_state(handle), 1);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

// A failed start leaves the handle usable: the state becomes 3, and a later start with a working
// guest brings it to 1.
TEST_F(CInterfaceTest, FailedStartIsReportedAndCanBeRetried) {
  describeGuest(R"({"bootMs":5,"startError":"no bootable device"})");
  const uint64_t handle = created();
  EXPECT_EQ(start(handle), (Outcome{-1, "startVM: no bootable device"}));
  EXPECT_EQ(vz_vm_state(handle), 3);
  // Takes effect on the existing machine, since the description is read at the start and not at
  // creation.
  describeGuest(R"({"bootMs":5})");
  EXPECT_EQ(start(handle), (Outcome{0, ""}));
  EXPECT_EQ(vz_vm_state(handle), 1);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

// Creation succeeds even with a malformed description; the error appears at the start, with the
// name of the environment variable in its text.
TEST_F(CInterfaceTest, BadGuestDescriptionFailsTheStart) {
  describeGuest(R"({"bootMs":"soon"})");
  const uint64_t handle = created();
  EXPECT_EQ(
      start(handle),
      (Outcome{-1, "startVM: GUESTVM_SIM_GUEST: \"bootMs\" must be a number of milliseconds"}));
}

TEST_F(CInterfaceTest, TwoConnectionsToOnePortAreIndependent) {
  const uint64_t handle = running();
  int32_t first = -1, second = -1;
  ASSERT_EQ(connect(handle, kEchoPort, &first), (Outcome{0, ""}));
  ASSERT_EQ(connect(handle, kEchoPort, &second), (Outcome{0, ""}));
  EXPECT_NE(first, second);
  // Writes to the second connection first but reads from the first one first, with different
  // texts, so connections that were mixed up would show.
  ASSERT_TRUE(writeAll(second, "to the second"));
  ASSERT_TRUE(writeAll(first, "to the first"));
  EXPECT_EQ(readExactly(first, 12), "to the first");
  EXPECT_EQ(readExactly(second, 13), "to the second");
  const std::string large(1 << 20, 'x');
  // The echo returns 1 MiB (1 << 20 bytes) while the sending goes on. With one thread for both,
  // the socket buffers could fill up and send would block before the reading began.
  std::thread writer([&] { EXPECT_TRUE(writeAll(first, large)); });
  EXPECT_EQ(readExactly(first, large.size()), large);
  writer.join();
  ::close(first);
  ::close(second);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

// A port that the guest does not serve and a machine that has stopped give different errors. The
// stopped machine's text also differs from that of a machine never started, which
// NeverStartedMachine checks.
TEST_F(CInterfaceTest, ConnectionFailures) {
  const uint64_t handle = running();
  // A marker again: a failed connection must leave the descriptor variable at 77.
  int32_t fd = 77;
  EXPECT_EQ(connect(handle, 9999, &fd), (Outcome{-1, "connectVsock: Connection reset by peer"}));
  EXPECT_EQ(fd, 77);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
  EXPECT_EQ(connect(handle, kEchoPort, &fd),
            (Outcome{-1, "connectVsock: The virtual machine is not running."}));
}

TEST_F(CInterfaceTest, StoppingEndsOpenConnections) {
  const uint64_t handle = running();
  int32_t fd = -1;
  ASSERT_EQ(connect(handle, kEchoPort, &fd), (Outcome{0, ""}));
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
  // Nothing was sent, so an empty result means the stream has ended. If the stop left the
  // connection open, this read would block.
  EXPECT_EQ(readToEnd(fd), "");
  ::close(fd);
}

TEST_F(CInterfaceTest, GracefulStopThatTheGuestHonours) {
  // The guest needs 150 ms to obey, far less than the 30 seconds it is given.
  describeGuest(R"({"bootMs":5,"stopDelayMs":150})");
  const uint64_t handle = running();
  const auto begin = Clock::now();
  EXPECT_EQ(stop(handle, true, 30), (Outcome{0, ""}));
  // Ended by the state check, long before the time-out would force it.
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(20));
  EXPECT_EQ(vz_vm_state(handle), 0);
}

// The guest ignores the request, so the stop waits out its one second and then forces the machine
// down. The description also makes a forced stop report "stuck", yet the outcome is a success:
// after a time-out that error is not passed on, unlike in ForcedStopReportsTheFrameworkError.
TEST_F(CInterfaceTest, GracefulStopThatTheGuestIgnoresIsForced) {
  describeGuest(R"({"bootMs":5,"stopRequest":"ignore","forcedStopError":"stuck"})");
  const uint64_t handle = running();
  const auto begin = Clock::now();
  EXPECT_EQ(stop(handle, true, 1), (Outcome{0, ""}));
  EXPECT_GE(Clock::now() - begin, std::chrono::seconds(1));
  EXPECT_EQ(vz_vm_state(handle), 0);
}

TEST_F(CInterfaceTest, GracefulStopWithoutTimeOutForcesAtOnce) {
  describeGuest(R"({"bootMs":5,"stopRequest":"ignore"})");
  // Zero and a negative time-out must behave alike: the stop succeeds and the machine ends in
  // state 0 although the guest ignores the request.
  for (const int32_t timeout : {0, -5}) {
    const uint64_t handle = running();
    EXPECT_EQ(stop(handle, true, timeout), (Outcome{0, ""})) << timeout;
    EXPECT_EQ(vz_vm_state(handle), 0);
  }
}

// A refused request fails the stop straight away and is not followed by a forced one, even with a
// time-out of 5 seconds. The machine stays in state 1 and has to be stopped by force afterwards.
TEST_F(CInterfaceTest, RefusedStopRequest) {
  describeGuest(R"({"bootMs":5,"stopRequest":"refuse","stopRequestError":"busy"})");
  const uint64_t handle = running();
  EXPECT_EQ(stop(handle, true, 5), (Outcome{-1, "stopVM: busy"}));
  EXPECT_EQ(vz_vm_state(handle), 1);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

// The error is reported although the machine ends up in state 0. A second forced stop then fails
// because there is nothing left to stop, whereas a machine that was never started accepts a stop.
TEST_F(CInterfaceTest, ForcedStopReportsTheFrameworkError) {
  describeGuest(R"({"bootMs":5,"forcedStopError":"stuck"})");
  const uint64_t handle = running();
  EXPECT_EQ(stop(handle, false, 0), (Outcome{-1, "stopVM: stuck"}));
  EXPECT_EQ(vz_vm_state(handle), 0);
  EXPECT_EQ(stop(handle, false, 0),
            (Outcome{-1, "stopVM: The virtual machine is already stopped."}));
}

// The guest goes down by itself 300 ms after it is up, without a stop call. The state must still
// reach 0, and the machine must accept another start.
TEST_F(CInterfaceTest, GuestThatShutsItselfDown) {
  describeGuest("{\"bootMs\":5,\"shutdownAfterMs\":300," + kPorts + "}");
  const uint64_t handle = running();
  int32_t fd = -1;
  const Outcome connected = connect(handle, kEchoPort, &fd);
  if (connected.result == 0) {
    EXPECT_EQ(readToEnd(fd), "");  // the guest closes it on its way down
    ::close(fd);
  } else {  // a slow host may reach this point after the guest has gone
    EXPECT_EQ(connected, (Outcome{-1, "connectVsock: The virtual machine is not running."}));
  }
  while (vz_vm_state(handle) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Leaves out the shutdown, so the restarted guest stays up until the stop below.
  describeGuest(R"({"bootMs":5})");
  EXPECT_EQ(start(handle), (Outcome{0, ""}));
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

// Follows the shares through a machine's life: those from the options are there at the start, a
// mount adds one while the guest runs, and a mount under an existing name replaces it.
TEST_F(CInterfaceTest, MountsAreSeenByTheRunningGuest) {
  for (const char* name : {"data", "docs", "other"}) writeFile(dir.file(name), "");
  auto options = machineOptions(dir);
  options["fsShares"] = json::array{
      json::object{{"tag", "data"}, {"hostPath", dir.file("data")}, {"readOnly", false}}};
  const uint64_t handle = running(options);
  // The nested braces form a JSON object because their elements are pairs that begin with a
  // string. Objects compare without regard to the order of their keys, so the order in the guest's
  // report does not matter.
  EXPECT_EQ(vmfsReport(handle),
            (json::object{{"data", {{"hostPath", dir.file("data")}, {"readOnly", false}}}}));

  EXPECT_EQ(mount(handle, "docs", dir.file("docs"), true), (Outcome{0, ""}));
  EXPECT_EQ(vmfsReport(handle),
            (json::object{{"data", {{"hostPath", dir.file("data")}, {"readOnly", false}}},
                          {"docs", {{"hostPath", dir.file("docs")}, {"readOnly", true}}}}));

  // Reuses the name "data" with another path: the report must show one entry with the new path,
  // and "docs" must be unaffected.
  EXPECT_EQ(mount(handle, "data", dir.file("other"), false), (Outcome{0, ""}));
  EXPECT_EQ(vmfsReport(handle),
            (json::object{{"data", {{"hostPath", dir.file("other")}, {"readOnly", false}}},
                          {"docs", {{"hostPath", dir.file("docs")}, {"readOnly", true}}}}));

  // A machine started again begins with the shares of its options.
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
  EXPECT_EQ(start(handle), (Outcome{0, ""}));
  EXPECT_EQ(vmfsReport(handle),
            (json::object{{"data", {{"hostPath", dir.file("data")}, {"readOnly", false}}}}));
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

TEST_F(CInterfaceTest, MountNamesAreMadeValidUtf8) {
  const uint64_t handle = running();
  EXPECT_EQ(mount(handle,
                  "bad\xff"
                  "name",
                  dir.str(), false),
            (Outcome{0, ""}));
  // The byte 0xFF cannot occur in UTF-8; it is replaced by U+FFFD, whose encoding is EF BF BD.
  EXPECT_TRUE(vmfsReport(handle).contains("bad\xEF\xBF\xBDname"));
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
}

TEST_F(CInterfaceTest, DestroyedAndUnknownHandles) {
  // Destroying succeeds for a handle that was never given out, and again below for one already
  // destroyed.
  EXPECT_EQ(vz_destroy_vm(12345, nullptr), 0);
  const uint64_t handle = created();
  char sentinel = 0;
  char* error = &sentinel;
  EXPECT_EQ(vz_destroy_vm(handle, &error), 0);
  EXPECT_EQ(error, &sentinel);
  EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
  // Covers the destroyed handle 2, the 0 that readHandle gives for NaN, the skipped number 3 and
  // the largest value, which readHandle gives for numbers that are too big.
  for (const uint64_t dead : {handle, uint64_t{0}, uint64_t{3}, UINT64_MAX}) {
    const std::string number = std::to_string(dead);
    EXPECT_EQ(start(dead), (Outcome{-1, "no such VM handle: " + number}));
    EXPECT_EQ(stop(dead, true, 1), (Outcome{-1, "no such VM handle: " + number}));
    EXPECT_EQ(mount(dead, "x", "/tmp", false), (Outcome{-1, "no such VM handle: " + number}));
    int32_t fd = 77;
    // Connecting has its own wording, shared by unknown handles and machines that were never
    // started.
    EXPECT_EQ(connect(dead, kEchoPort, &fd),
              (Outcome{-1, "VM not started or no such handle: " + number}));
    EXPECT_EQ(vz_vm_state(dead), -1);
  }
  // Numbers are never reused.
  EXPECT_EQ(created(), 4u);
}

TEST_F(CInterfaceTest, DestroyingARunningMachineAfterStop) {
  const uint64_t handle = running();
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
  EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
  // The state goes from 0 to -1 because the handle is no longer known.
  EXPECT_EQ(vz_vm_state(handle), -1);
}

// A caller that wants no text may pass a null slot; the calls still report their failure through
// the result.
TEST_F(CInterfaceTest, NullErrorSlotsAllocateNothing) {
  uint64_t handle = 0;
  int32_t fd = 0;
  // Valid JSON, but an array and not an object of options.
  EXPECT_EQ(vz_create_vm("[]", &handle, nullptr), -1);
  EXPECT_EQ(vz_start_vm(42, nullptr), -1);
  EXPECT_EQ(vz_stop_vm(42, 0, 0, nullptr), -1);
  EXPECT_EQ(vz_connect_vsock(42, 1, &fd, nullptr), -1);
  EXPECT_EQ(vz_mount_path(42, "a", "/tmp", 0, nullptr), -1);
  vz_free_string(nullptr);
}

}  // namespace
