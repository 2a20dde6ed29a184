// The simulated desktop used from several threads at once, as capture tasks and launch
// completions do while the request thread keeps reading.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <cstdlib>
#include <thread>

#include "helper/platform/desktops.h"
#include "helper/platform/platform.h"
#include "helper/platform/sim/sim.h"
#include "helper/test/support/sim_desktop.h"

namespace {

// The simulated desktop of this test process, as the helper composes it.
platform::Desktop& simulated() {
  // Releasing the pointer means the desktop is never destroyed, so threads cannot outlive it.
  // Initialisation of a function-local static is thread-safe in C++, so the first call may come
  // from any thread.
  static auto& desktop = *platform::makeSimulatedDesktop().release();
  return desktop;
}

using namespace platform;

// Three threads list and capture while this one launches an application, walks the element tree
// and writes text, so reads and writes of the simulated state overlap.
TEST(SimConcurrency, ServicesAnswerFromManyThreads) {
  helper_test::SimDesktop desktop;
  desktop.setScene(boost::json::parse(R"({
    "apps": [{"pid": 1, "bundleId": "a", "path": "/A.app", "running": false},
             {"pid": 2, "bundleId": "b", "ax": {"windows": [{"windowNumber": 2,
               "children": [{"role": "AXTextField", "value": "", "frame": [0, 0, 50, 50]}]}]}}],
    "windows": [{"pid": 1, "number": 1, "bounds": [0, 0, 100, 100]},
                {"pid": 2, "number": 2, "bounds": [100, 0, 100, 100]}]})")
                       .as_object());
  // Splitting at the first "=" keeps any later ones in the value.
  for (const auto& entry : desktop.environment()) {
    auto eq = entry.find('=');
    ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
  }
  ::unsetenv("VELTO_SIM_EVENT_LOG");
  // The reload has to follow the environment changes, because the scene file is found through a
  // variable, and to precede the threads.
  sim::reloadScene();

  // Atomic because a completion may arrive on another thread while this one reads the count.
  std::atomic<int> completions = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 30; ++i) {
        auto content = simulated().capture().shareableContent(false, false);
        auto image = simulated().capture().captureImage(
            DisplayExcludingWindowsFilter{content.displays.at(0), {}},
            {64, 40, false, CaptureResolution::best, false});
        EXPECT_EQ(image.rgba.size(), 64u * 40 * 4);
        EXPECT_TRUE(simulated().windows().windowList().has_value());
      }
    });
  }
  // Despite its name this is the element of application 2; the text field is reached below as its
  // first window's first child.
  auto field = simulated().accessibility().applicationElement(2);
  for (int i = 0; i < 30; ++i) {
    simulated().workspace().openApplication("/A.app", i % 2 == 0,
                                            [&](std::optional<std::string>) { ++completions; });
    auto window = std::get<std::vector<Element>>(
        *simulated().accessibility().copyAttributeValue(field, "AXWindows").value);
    auto child = std::get<std::vector<Element>>(
        *simulated().accessibility().copyAttributeValue(window.at(0), "AXChildren").value);
    EXPECT_EQ(simulated().accessibility().setAttributeValue(child.at(0), "AXSelectedText",
                                                            std::string("x")),
              AXError::success);
  }
  for (auto& t : threads) t.join();
  // Launches may complete after their call returns, so up to ten seconds are allowed for the
  // remainder.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (completions < 30 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(completions, 30);
  // Opening the same application thirty times still leaves one running instance.
  EXPECT_EQ(simulated().workspace().runningApplications("a").size(), 1u);
}

}  // namespace
