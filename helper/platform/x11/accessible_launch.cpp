#include "helper/platform/x11/accessible_launch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace x11 {
namespace {

namespace fs = std::filesystem;

// Set for every launched process, overriding the launcher's own values.
constexpr std::array<std::string_view, 6> kSwitches = {
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",  // Qt 5.x/6: the bridge even when the desktop is off
    "QT_ACCESSIBILITY=1",                  // older Qt 5 and Qt 4
    "GTK_A11Y=atspi",                      // GTK 4: the AT-SPI backend (also when set to none)
    "ACCESSIBILITY_ENABLED=1",             // Chromium and Electron: the browser side
    "GNOME_ACCESSIBILITY=1",               // Firefox, Java's ATK wrapper and older GNOME libraries
    "MOZ_ENABLE_ACCESSIBILITY=1",          // Firefox builds that read their own variable
};
// Dropped: each switches GTK's (or every toolkit's) bridge to the bus off.
constexpr std::array<std::string_view, 2> kBlockers = {"NO_AT_BRIDGE", "QT_NO_ACCESSIBILITY"};

constexpr std::string_view kChromiumSwitch = "--force-renderer-accessibility";

// Programs of the Chromium family installed as launcher scripts, without resource packs beside
// the script.
constexpr std::array<std::string_view, 10> kChromiumNames = {"chromium",
                                                             "chromium-browser",
                                                             "google-chrome",
                                                             "google-chrome-stable",
                                                             "google-chrome-beta",
                                                             "google-chrome-unstable",
                                                             "microsoft-edge",
                                                             "brave-browser",
                                                             "vivaldi",
                                                             "electron"};

std::string_view nameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

std::optional<fs::path> onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return fs::path(program);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto end = std::min(dirs.find(':'), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(0, end)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    dirs.remove_prefix(std::min(end + 1, dirs.size()));
  }
  return std::nullopt;
}

}  // namespace

bool isChromiumBased(const std::string& program) {
  const auto name = fs::path(program).filename().string();
  if (std::find(kChromiumNames.begin(), kChromiumNames.end(), name) != kChromiumNames.end()) {
    return true;
  }
  auto found = onPath(program);
  if (!found) return false;
  std::error_code error;
  const auto real = fs::canonical(*found, error);
  if (error) return false;
  // Chromium, Chrome and every Electron application ship these packs beside the executable.
  return fs::exists(real.parent_path() / "chrome_100_percent.pak", error) ||
         fs::exists(real.parent_path() / "resources.pak", error);
}

std::vector<std::string> accessibleEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> out;
  for (const auto& entry : environment) {
    const auto name = nameOf(entry);
    const bool replaced = std::any_of(kSwitches.begin(), kSwitches.end(),
                                      [&](std::string_view s) { return nameOf(s) == name; });
    const bool blocked = std::find(kBlockers.begin(), kBlockers.end(), name) != kBlockers.end();
    if (!replaced && !blocked) out.push_back(entry);
  }
  for (auto entry : kSwitches) out.emplace_back(entry);
  return out;
}

std::vector<std::string> accessibleArguments(std::vector<std::string> args) {
  if (args.empty() || !isChromiumBased(args.front())) return args;
  if (std::find(args.begin(), args.end(), kChromiumSwitch) == args.end()) {
    args.insert(args.begin() + 1, std::string(kChromiumSwitch));
  }
  return args;
}

}  // namespace x11
