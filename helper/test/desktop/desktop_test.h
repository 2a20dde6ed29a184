// A test suite on one private desktop session (desktop_session.h) with the probe's window
// listed, and the helper's results read from it.
#pragma once

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "helper/test/desktop/desktop_session.h"

namespace helper_test {

using namespace std::chrono_literals;

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startSession(true); }
  static void startSession(bool windowManager) {
    std::string whyNot;
    session_ = DesktopSession::start(whyNot, windowManager).release();
    whyNot_ = new std::string(whyNot);
    if (session_) waitForProbeWindow();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
    delete whyNot_;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << *whyNot_;
  }

  static const DesktopSession& session() { return *session_; }

  // The probe reports "ready" once it has shown its window; the window manager lists it a
  // moment later.
  static void waitForProbeWindow() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto reply = session().reply("list_windows", {{"bundleId", DesktopSession::kProbeBundleId}});
      const auto* found = reply.if_contains("result");
      if (found && !found->at("windows").as_array().empty()) return;
      std::this_thread::sleep_for(100ms);
    }
  }

  // The result of a command that must succeed.
  static boost::json::object result(const std::string& cmd, const boost::json::object& args = {}) {
    auto reply = session().reply(cmd, args);
    if (reply.if_contains("ok") == nullptr || reply.at("ok") != true ||
        !reply.if_contains("result")) {
      ADD_FAILURE() << cmd << " failed: " << reply;
      return {};
    }
    return reply.at("result").as_object();
  }

  // The probe's window as list_windows reports it.
  static boost::json::object probeWindow() {
    auto reply = result("list_windows", {{"bundleId", DesktopSession::kProbeBundleId}});
    const auto& windows = reply.at("windows").as_array();
    if (windows.empty()) {
      ADD_FAILURE() << "the probe has no window";
      return {};
    }
    return windows.front().as_object();
  }

  static std::int64_t bound(const boost::json::object& window, const char* key) {
    return window.at("bounds").at(key).as_int64();
  }

  // A point on the probe's canvas (the bottom 120 pixels of the window, full width), in root
  // coordinates.
  static std::pair<std::int64_t, std::int64_t> canvasPoint(const boost::json::object& window) {
    return {bound(window, "x") + bound(window, "w") / 2,
            bound(window, "y") + bound(window, "h") - 60};
  }

 private:
  static inline DesktopSession* session_ = nullptr;
  static inline std::string* whyNot_ = nullptr;
};

}  // namespace helper_test
