/*
 * Joins two views of an application's windows, the window server's list and the accessibility
 * tree, into one sorted inventory, and serves the window commands from it. The window number is
 * the join key: the server supplies bounds and visibility, accessibility adds the minimized and
 * main flags. Looking up one window and both commands go through that same listing, so they agree
 * on which windows exist and which comes first. No inventory is kept between calls; every listing
 * queries the system again.
 */
#include "helper/windows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "helper/apps.h"
#include "helper/ax.h"
#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"
#include "helper/protocol/helper_error.h"

namespace helper {
namespace {

// Applies to each side separately: 40 × 40 is kept, 300 × 39 is dropped.
constexpr double kMinimumSide = 40;
// "bring_to_space" waits at most this many times this long for a reachable window.
constexpr int kSpaceWaits = 16;
// With 16 waits, the sleeps add up to 4 seconds at most; the listings in between come on top.
constexpr auto kSpaceWait = std::chrono::milliseconds(250);

// Truncates toward zero; values beyond the 64-bit range (never real bounds) saturate.
std::int64_t truncated(double v) {
  // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  // 9.2e18 lies just below 2^63 (about 9.223e18), so the conversion is defined for infinities too.
  // -3.7 becomes -3.
  return static_cast<std::int64_t>(std::clamp(std::trunc(v), -9.2e18, 9.2e18));
}

std::string notRunning(std::string_view bundleId) {
  return std::string(bundleId) + " is not running";
}

// Lets bringToSpaceCommand keep polling when a listing fails, for instance because no instance is
// running at that moment: the error counts as "no windows yet".
std::vector<WindowInfo> listedOrEmpty(platform::Desktop& desktop, std::string_view bundleId) {
  try {
    return listWindows(desktop, bundleId);
  } catch (const HelperError&) {
    return {};
  }
}

std::string bundleIdArgument(const Args& args) {
  auto bundleId = str(args, "bundleId");
  if (!bundleId) throw HelperError("bad_args", "bundleId required");
  return *bundleId;
}

boost::json::array windowsJSON(const std::vector<WindowInfo>& windows) {
  boost::json::array out;
  for (const auto& w : windows) out.push_back(windowJSON(w));
  return out;
}

}  // namespace

// Filters the server's list in one pass and keeps its order, which listWindows later relies on to
// break ties. An unavailable list gives an empty result, not an error.
std::vector<WindowInfo> cgWindows(platform::WindowService& windows,
                                  const std::vector<std::int32_t>& forPids) {
  const std::set<std::int32_t> pids(forPids.begin(), forPids.end());
  auto list = windows.windowList();
  if (!list) return {};
  std::vector<WindowInfo> out;
  for (const auto& entry : *list) {
    // An owner pid that changes when narrowed to 32 bits is rejected first, so a wrapped value
    // cannot match another process.
    if (!entry.ownerPid || *entry.ownerPid != static_cast<std::int32_t>(*entry.ownerPid) ||
        !pids.contains(static_cast<std::int32_t>(*entry.ownerPid))) {
      continue;
    }
    // An entry without a layer counts as normal level.
    if (entry.layer && *entry.layer != 0) continue;
    if (!entry.number) continue;
    platform::Rect bounds = entry.bounds.value_or(platform::Rect{});
    if (bounds.width < kMinimumSide || bounds.height < kMinimumSide) continue;
    // Positional initialisation: the last three values are onScreen, minimized and isMain, so the
    // order of WindowInfo's fields matters here.
    out.push_back({static_cast<std::uint32_t>(*entry.number),
                   static_cast<std::int32_t>(*entry.ownerPid), entry.name.value_or(""), bounds,
                   entry.onScreen.value_or(false), false, false});
  }
  return out;
}

std::vector<AXWindow> axWindows(platform::AccessibilityService& accessibility, std::int32_t pid) {
  // A failed read looks the same to the caller as an application without windows; listWindows then
  // leaves the flags false.
  auto read = accessibility.copyAttributeValue(accessibility.applicationElement(pid), "AXWindows");
  if (!read.ok()) return {};
  const auto* elements = std::get_if<std::vector<platform::Element>>(&*read.value);
  if (!elements) return {};
  std::vector<AXWindow> out;
  for (const auto& element : *elements) {
    // An element without a window number could not be matched to a server entry, so it is left
    // out.
    if (auto number = accessibility.windowNumber(element)) out.push_back({element, *number});
  }
  return out;
}

// The server's list decides which windows appear; accessibility only adds flags. A window known to
// accessibility alone is therefore not listed, and one known to the server alone stays with both
// flags false.
std::vector<WindowInfo> listWindows(platform::Desktop& desktop, std::string_view bundleId) {
  auto pids = runningPids(desktop, bundleId);
  if (pids.empty()) throw HelperError("app_not_running", notRunning(bundleId));
  auto windows = cgWindows(desktop.windows(), pids);
  struct Flags {
    bool minimized;
    bool main;
  };
  std::map<std::uint32_t, Flags> flags;
  for (auto pid : pids) {
    for (const auto& w : axWindows(desktop.accessibility(), pid)) {
      // An attribute that cannot be read counts as false.
      flags[w.number] = {axBool(desktop.accessibility(), w.element, "AXMinimized").value_or(false),
                         axBool(desktop.accessibility(), w.element, "AXMain").value_or(false)};
    }
  }
  for (auto& w : windows) {
    if (auto f = flags.find(w.id); f != flags.end()) {
      w.minimized = f->second.minimized;
      w.isMain = f->second.main;
    }
  }
  // The main window leads even when it is minimized or off screen; area is compared only between
  // windows equal in both flags. The sort must be stable to keep the server's order for equal
  // areas.
  std::stable_sort(windows.begin(), windows.end(), [](const WindowInfo& a, const WindowInfo& b) {
    if (a.isMain != b.isMain) return a.isMain;
    if (a.onScreen != b.onScreen) return a.onScreen;
    return a.bounds.width * a.bounds.height > b.bounds.width * b.bounds.height;
  });
  return windows;
}

// Searches only what listWindows returns, so the number of a window below the minimum size, or of
// another application, is reported as not found.
WindowInfo findWindow(platform::Desktop& desktop, std::string_view bundleId,
                      std::optional<std::uint32_t> windowId) {
  auto windows = listWindows(desktop, bundleId);
  if (windows.empty()) {
    throw HelperError("window_not_found", std::string(bundleId) + " has no windows");
  }
  if (!windowId) return windows.front();
  for (const auto& w : windows) {
    if (w.id == *windowId) return w;
  }
  throw HelperError("window_not_found", "window_id " + std::to_string(*windowId) +
                                            " not found for " + std::string(bundleId));
}

boost::json::object windowJSON(const WindowInfo& window) {
  // A minimized window is also off screen, so "is_off_space" excludes it: only a window that is
  // neither minimized nor on screen is taken to be in another space.
  return {{"window_id", window.id},
          {"title", window.title},
          {"is_main", window.isMain},
          {"is_minimized", window.minimized},
          {"is_off_space", !window.minimized && !window.onScreen},
          {"bounds",
           {{"x", truncated(window.bounds.x)},
            {"y", truncated(window.bounds.y)},
            {"w", truncated(window.bounds.width)},
            {"h", truncated(window.bounds.height)}}}};
}

// Screen frames are matched with y upwards from the primary screen's bottom, so the centre is
// flipped first. With a primary height of 900, a rect at y 100 and 200 high has its centre at 200,
// which becomes 700. The first screen is taken as the primary one.
double backingScale(platform::WindowService& windows, const platform::Rect& rect) {
  auto screens = windows.screens();
  double primaryHeight = screens.empty() ? 0 : screens.front().frame.height;
  platform::Point centre{rect.midX(), primaryHeight - rect.midY()};
  for (const auto& screen : screens) {
    if (screen.frame.contains(centre)) return screen.backingScaleFactor;
  }
  // Reached when no screen contains the centre, such as for a window dragged mostly off the
  // desktop; without a main screen the factor is 2.
  auto main = windows.mainScreen();
  return main ? main->backingScaleFactor : 2;
}

std::optional<std::uint32_t> windowIdArgument(const Args& args) {
  auto id = num(args, "windowId");
  if (!id) return std::nullopt;
  // The range is checked before the conversion, which would be undefined outside it. -0.5 passes
  // and becomes 0; 4294967295.5 becomes 4294967295.
  if (!std::isfinite(*id) || *id <= -1 || *id >= 4294967296.0) {
    throw HelperError("bad_args", "windowId must be a window number");
  }
  return static_cast<std::uint32_t>(std::trunc(*id));
}

boost::json::object listWindowsCommand(platform::Desktop& desktop, const Args& args) {
  return {{"windows", windowsJSON(listWindows(desktop, bundleIdArgument(args)))}};
}

// Activates the first running instance only, while the windows listed and counted are those of all
// instances. Running out of waits is no error: the reply then carries the last listing and a note
// that no window is reachable yet.
boost::json::object bringToSpaceCommand(platform::Desktop& desktop, const Args& args) {
  const auto bundleId = bundleIdArgument(args);
  auto apps = desktop.workspace().runningApplications(bundleId);
  if (apps.empty()) throw HelperError("app_not_running", notRunning(bundleId));
  const auto& app = apps.front();
  desktop.workspace().activateApplication(app.pid, true);
  std::vector<WindowInfo> windows;
  std::size_t reachable = 0;
  // Sleeps before each look, so even an application whose windows are already reachable costs one
  // wait.
  for (int attempt = 0; attempt < kSpaceWaits && reachable == 0; ++attempt) {
    std::this_thread::sleep_for(kSpaceWait);
    windows = listedOrEmpty(desktop, bundleId);
    // Its windows cannot be worked on while it does not answer, whatever the window server shows.
    requireResponding(desktop.accessibility(), bundleId, app.pid);
    reachable = static_cast<std::size_t>(
        std::count_if(windows.begin(), windows.end(),
                      [](const WindowInfo& w) { return w.onScreen && !w.minimized; }));
  }
  std::string note = "已切换到「" + app.localizedName.value_or(bundleId) +
                     "」所在的桌面空间（该应用现在可见）；它的窗口已可在后台操作，" +
                     (reachable >= 1 ? "可达窗口 " + std::to_string(reachable) + " 个"
                                     : std::string("但暂时没有可达窗口")) +
                     "。";
  return {{"note", std::move(note)}, {"windows", windowsJSON(windows)}};
}

}  // namespace helper
