// The helper's opt-in switch for the desktop's accessibility (VELTO_ENABLE_DESKTOP_ACCESSIBILITY)
// on a fresh session, whose accessibility bus starts with "IsEnabled" false: the built helper
// sets it only when asked.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "helper/test/desktop/desktop_test.h"

namespace {

using helper_test::DesktopSession;
using namespace std::chrono_literals;

class DesktopSwitchTest : public helper_test::DesktopTest {
 protected:
  // "IsEnabled" of org.a11y.Status as gdbus prints it: "(<true>,)" or "(<false>,)".
  static std::string isEnabled() {
    const auto read = testing_support::runProcess(
        {"/usr/bin/gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
         "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Get", "org.a11y.Status",
         "IsEnabled"},
        {.input = {}, .env = session().environment(), .timeout = 10s});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return read.out;
  }

  // The probe's accessibility summary through the built helper, with `extraEnv` added.
  static void readProbe(const std::vector<std::string>& extraEnv) {
    auto env = session().environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const auto run = testing_support::runProcess(
        {HELPER_PATH, "ax_summary",
         boost::json::serialize(boost::json::object{{"bundleId", DesktopSession::kProbeBundleId}})},
        {.input = {}, .env = env, .timeout = 60s});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(R"("ok":true)"), std::string::npos) << run.out;
  }
};

TEST_F(DesktopSwitchTest, AccessibilityIsSwitchedOnOnlyWhenAsked) {
  ASSERT_EQ(isEnabled(), "(<false>,)\n");
  readProbe({});
  readProbe({"VELTO_ENABLE_DESKTOP_ACCESSIBILITY=0"});
  EXPECT_EQ(isEnabled(), "(<false>,)\n") << "the helper switched accessibility on unasked";
  readProbe({"VELTO_ENABLE_DESKTOP_ACCESSIBILITY=1"});
  EXPECT_EQ(isEnabled(), "(<true>,)\n");
}

}  // namespace
