// The X11 backend's shared connection in this process, on a private X server: a wait inside its
// lock (for a client's answer, or a pause between keys) leaves the connection to other threads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <semaphore>
#include <thread>

#include "helper/platform/x11/display.h"
#include "helper/test/desktop/desktop_session.h"

namespace {

using namespace std::chrono_literals;

TEST(SharedDisplayTest, AWaitInsideTheLockLetsOtherThreadsUseTheConnection) {
  std::string whyNot;
  auto session = helper_test::DesktopSession::start(whyNot, /*windowManager=*/false);
  if (!session) GTEST_SKIP() << whyNot;
  ::setenv("DISPLAY", session->display().c_str(), 1);
  x11::prepareXlib();

  std::binary_semaphore waiting{0}, otherDone{0}, otherReturned{0};
  std::thread waiter([&] {
    x11::SharedDisplay::with([&](Display* display) {
      XSync(display, False);
      x11::SharedDisplay::unlockedDuring([&] {
        waiting.release();
        otherDone.acquire();
      });
      XSync(display, False);
    });
  });
  waiting.acquire();
  std::thread other([&] {
    x11::SharedDisplay::with([](Display* display) { XSync(display, False); });
    otherReturned.release();
  });
  // Only a failure waits this long: with the lock kept over the wait, the other thread's call
  // could not return before the wait ends.
  EXPECT_TRUE(otherReturned.try_acquire_for(30s));
  otherDone.release();
  waiter.join();
  other.join();
}

}  // namespace
