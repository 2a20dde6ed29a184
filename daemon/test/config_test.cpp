/*
 * Checks how config::Load settles the port and the paths under HOME. The tests put the environment
 * in place with ScopedEnv before they call Load. The loops build a new guard for each row, so the
 * old value is back before the next row starts.
 */
#include "daemon/internal/config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied before the change below, which may invalidate the pointer from getenv. An empty old_
    // means the variable was unset, not blank.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct PortCase {
  std::optional<std::string> env;
  std::int64_t flag;
  std::int64_t want;
};

// A nonzero flag wins, even a negative one: 17682 beats 17681 from the environment. With flag 0
// the variable counts if its whole text is a positive number, so "12x" gives 17680, while 70000
// passes despite exceeding 65535.
TEST(Config, PortPrecedence) {
  const PortCase cases[] = {
      {std::nullopt, 0, 17680},
      {"0", 0, 17680},
      {"-3", 0, 17680},
      {"abc", 0, 17680},
      {"", 0, 17680},
      {"12x", 0, 17680},
      {"17681", 0, 17681},
      {"+17683", 0, 17683},
      {"17681", 17682, 17682},
      {std::nullopt, -1, -1},
      {"17681", -5, -5},
      {"70000", 0, 70000},
      {"99999999999999999999", 0, 17680},
  };
  for (const auto& c : cases) {
    ScopedEnv env("VELTO_TABRELAY_PORT", c.env);
    EXPECT_EQ(config::Load(c.flag).Port, c.want) << c.env.value_or("<unset>") << " " << c.flag;
  }
}

TEST(Config, DerivedPaths) {
  ScopedEnv home("HOME", "/home/p");
  ScopedEnv port("VELTO_TABRELAY_PORT", std::nullopt);
  const auto cfg = config::Load(0);
  EXPECT_EQ(cfg.InstallDir, "/home/p/.velto-tabrelay");
  EXPECT_EQ(cfg.Addr(), "127.0.0.1:17680");
  EXPECT_EQ(cfg.BaseURL(), "http://127.0.0.1:17680");
  EXPECT_EQ(cfg.LogDir(), "/home/p/.velto-tabrelay/logs");
  EXPECT_EQ(cfg.LogFile(), "/home/p/.velto-tabrelay/logs/tabrelay.log");
  EXPECT_EQ(cfg.PrevLogFile(), "/home/p/.velto-tabrelay/logs/tabrelay.log.prev");
  EXPECT_EQ(cfg.PidFile(), "/home/p/.velto-tabrelay/velto-tabrelay.pid");
}

TEST(Config, HomeFolderVariants) {
  // An unset and an empty HOME both give a relative folder, and a trailing slash is not doubled.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, ".velto-tabrelay"},
      {"", ".velto-tabrelay"},
      {"/home/q/", "/home/q/.velto-tabrelay"},
      {"/", "/.velto-tabrelay"},
  };
  for (const auto& [homeValue, want] : cases) {
    ScopedEnv home("HOME", homeValue);
    const auto cfg = config::Load(1);
    EXPECT_EQ(cfg.InstallDir, want);
    EXPECT_EQ(cfg.PidFile(), want + "/velto-tabrelay.pid");
  }
}

}  // namespace
