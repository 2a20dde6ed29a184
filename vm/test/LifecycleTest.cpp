// The machine manager's notifications and the socket code, on the C++ types.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/json.hpp>
#include <future>

#include "vm/Sources/Framework/Error.h"
#include "vm/Sources/GuestVM/VMManager.h"
#include "vm/Sources/GuestVM/VsockConn.h"
#include "vm/test/TestSupport.h"

namespace {

using guestvm::VMManager;
using guestvm::VMOptions;
using namespace guestvm_test;

// Runs machines against a simulated guest, which the JSON in GUESTVM_SIM_GUEST describes, and
// checks crash reports and the errors for using a machine wrongly. Tests that need a guest set the
// variable before constructing the machine; it belongs to the process and stays set afterwards.
// Callbacks hand their results to the test thread through promises.
std::shared_ptr<VMManager> construct(const TempDir& dir) {
  return std::make_shared<VMManager>(
      1, VMOptions::decode(boost::json::serialize(machineOptions(dir))));
}

// Starts `manager` and returns what its crash callback is told next.
std::string nextCrashReport(const std::string& guest) {
  ::setenv("GUESTVM_SIM_GUEST", guest.c_str(), 1);
  TempDir dir;
  const auto manager = construct(dir);
  auto reported = std::make_shared<std::promise<std::string>>();
  // Set before start, since the guest may end within milliseconds. The callback shares ownership
  // of the promise, which accepts a single value: a second report would throw.
  manager->setCrashCallback([reported](const std::string& reason) { reported->set_value(reason); });
  manager->start();
  return reported->get_future().get();
}

TEST(LifecycleTest, CrashCallbackHearsOfStops) {
  // An orderly shutdown is reported through the crash callback too, under a fixed reason. A crash
  // passes on the guest's own error text.
  EXPECT_EQ(nextCrashReport(R"({"bootMs":1,"shutdownAfterMs":10})"), "guest_shutdown");
  EXPECT_EQ(nextCrashReport(R"({"bootMs":1,"crashAfterMs":10,"crashError":"kernel panic"})"),
            "kernel panic");
}

TEST(LifecycleTest, ConnectNeedsASocketDevice) {
  ::setenv("GUESTVM_SIM_GUEST", R"({"bootMs":0,"ports":{"5":"echo"}})", 1);
  TempDir dir;
  // This is a copy, so removing the socket device below changes only what the new machine is built
  // from.
  auto configuration = construct(dir)->configuration();
  configuration.socketDevices.clear();
  auto queue = std::make_shared<vz::DispatchQueue>("test");
  auto machine = vz::VirtualMachine::make(configuration, queue);
  std::promise<void> started;
  queue->async([&] { machine->start([&](std::optional<vz::Error>) { started.set_value(); }); });
  started.get_future().get();
  try {
    // The guest does serve port 5, so the missing device is what must make this fail.
    guestvm::VsockConn::connect(machine, *queue, 5);
    ADD_FAILURE() << "connected without a socket device";
  } catch (const vz::Error& e) {
    EXPECT_EQ(e.domain(), "GuestVM");
    EXPECT_EQ(e.code(), 100);
    EXPECT_EQ(e.description(),
              "VM has no virtio-socket device — was VZVirtioSocketDeviceConfiguration added at "
              "build time?");
  }
  queue->sync([&] { machine->stop([](std::optional<vz::Error>) {}); });
}

TEST(LifecycleTest, MountBeforeStartIsCodeTwo) {
  TempDir dir;
  try {
    construct(dir)->mountDirectory("x", dir.str(), false);
    ADD_FAILURE() << "mounted without a machine";
  } catch (const vz::Error& e) {
    EXPECT_EQ(e.domain(), "GuestVM");
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(e.description(), "mountDirectory: VM not started");
  }
}

TEST(LifecycleTest, QueueRefusesToWaitForItself) {
  vz::DispatchQueue queue("self");
  // The inner call would wait for a block that is itself waiting for it. It throws instead of
  // deadlocking, and the exception passes through the outer sync to the caller.
  EXPECT_THROW(queue.sync([&] { queue.sync([] {}); }), std::logic_error);
  EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

}  // namespace
