#include "helper/apps.h"

#include <cmath>
#include <set>

#include "helper/platform/files.h"
#include "helper/platform/workspace.h"
#include "helper/protocol/helper_error.h"
#include "helper/unicode.h"

namespace helper {
namespace {

constexpr std::string_view kAppSuffix = ".app";

bool isOrdinary(const platform::RunningApplication& app) {
  return app.activationPolicy == platform::ActivationPolicy::regular;
}

std::string withoutAppSuffix(std::string name) {
  // Every occurrence goes, not just one at the end: "Notes.app.app" becomes "Notes". The search
  // resumes at the cut, so text that joins up across it is not matched again: ".ap.appp" ends as
  // ".app".
  for (auto at = name.find(kAppSuffix); at != std::string::npos; at = name.find(kAppSuffix, at)) {
    name.erase(at, kAppSuffix.size());
  }
  return name;
}

// The display name a bundle folder shows on disk, without ".app".
std::string bundleFileName(platform::Desktop& desktop, const std::string& path) {
  return withoutAppSuffix(desktop.files().displayName(path));
}

std::vector<std::string> installedRoots(platform::Desktop& desktop) {
  return {"/Applications", "/System/Applications", "/System/Applications/Utilities",
          desktop.files().homeDirectory() + "/Applications"};
}

// The bundle candidates of one root entry: itself when it is named like a bundle, else the
// entries of the folder it is (one level only), else itself (which then fails the name test).
std::vector<std::string> candidates(platform::Desktop& desktop, const std::string& root,
                                    const std::string& name) {
  std::string path = root + "/" + name;
  if (name.ends_with(kAppSuffix)) return {path};
  auto children = desktop.files().contentsOfDirectory(path);
  if (!children) return {path};
  std::vector<std::string> out;
  for (const auto& child : *children) out.push_back(path + "/" + child);
  return out;
}

// A value of another type reads like a missing key, as the empty string.
std::string dictionaryString(const boost::json::object& info, std::string_view key) {
  const auto* v = info.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Stage 3 of resolution: the bundle names of running applications. A missing name reads as
// empty, so an empty query would match the first bundle lacking one: it matches nothing.
std::optional<AppRef> matchRunningBundleNames(platform::Desktop& desktop, const std::string& q) {
  if (q.empty()) return std::nullopt;
  for (const auto& app : desktop.workspace().runningApplications()) {
    if (!isOrdinary(app) || !app.bundlePath || !app.bundleIdentifier) continue;
    std::string fileName = lowercased(bundleFileName(desktop, *app.bundlePath));
    auto bundle = desktop.files().openBundle(*app.bundlePath);
    boost::json::object info = bundle ? bundle->infoDictionary : boost::json::object();
    if (q == fileName || q == lowercased(dictionaryString(info, "CFBundleName")) ||
        q == lowercased(dictionaryString(info, "CFBundleDisplayName"))) {
      return AppRef{*app.bundleIdentifier, app.localizedName.value_or(*app.bundleIdentifier),
                    app.pid, app.bundlePath};
    }
  }
  return std::nullopt;
}

// A pid of 0 stands for an application that is not running; "running" says so explicitly.
boost::json::object appJSON(const AppRef& app) {
  return {{"bundleId", app.bundleId},
          {"displayName", app.displayName},
          {"running", app.pid.has_value()},
          {"pid", app.pid.value_or(0)}};
}

// "limit" as a count: default 50, truncated toward zero; refused when it is negative, not
// finite or beyond a 64-bit integer.
std::uint64_t limitArgument(const Args& args) {
  auto limit = num(args, "limit");
  if (!limit) return 50;
  // 2^63 is the first double outside the 64-bit signed range.
  if (!std::isfinite(*limit) || *limit < 0 || *limit >= 9223372036854775808.0) {
    throw HelperError("bad_args", "limit must be a non-negative number");
  }
  // The checks above keep this cast defined: 2.9 gives 2, while -0.5 was refused before truncation
  // could turn it into 0.
  return static_cast<std::uint64_t>(*limit);
}

}  // namespace

std::vector<AppRef> runningApps(platform::Desktop& desktop) {
  std::vector<AppRef> out;
  for (const auto& app : desktop.workspace().runningApplications()) {
    if (!isOrdinary(app) || !app.bundleIdentifier) continue;
    out.push_back({*app.bundleIdentifier, app.localizedName.value_or(*app.bundleIdentifier),
                   app.pid, app.bundlePath});
  }
  return out;
}

std::vector<AppRef> installedApps(platform::Desktop& desktop) {
  std::set<std::string, std::less<>> seen;
  std::vector<AppRef> out;
  for (const auto& root : installedRoots(desktop)) {
    auto entries = desktop.files().contentsOfDirectory(root);
    if (!entries) continue;
    for (const auto& name : *entries) {
      for (const auto& path : candidates(desktop, root, name)) {
        if (!path.ends_with(kAppSuffix)) continue;
        auto bundle = desktop.files().openBundle(path);
        if (!bundle || !bundle->bundleIdentifier) continue;
        if (!seen.insert(*bundle->bundleIdentifier).second) continue;
        out.push_back(
            {*bundle->bundleIdentifier, bundleFileName(desktop, path), std::nullopt, path});
      }
    }
  }
  return out;
}

std::vector<AppRef> allApps(platform::Desktop& desktop) {
  auto out = runningApps(desktop);
  std::set<std::string, std::less<>> listed;
  for (const auto& app : out) listed.insert(app.bundleId);
  for (auto& app : installedApps(desktop)) {
    if (listed.insert(app.bundleId).second) out.push_back(std::move(app));
  }
  return out;
}

AppRef resolveApp(platform::Desktop& desktop, std::string_view query) {
  const std::string q = lowercased(trimmed(query));
  const auto apps = allApps(desktop);
  for (const auto& app : apps) {
    if (lowercased(app.bundleId) == q) return app;
  }
  for (const auto& app : apps) {
    if (lowercased(app.displayName) == q) return app;
  }
  if (auto app = matchRunningBundleNames(desktop, q)) return *app;
  if (!q.empty()) {
    for (const auto& app : apps) {
      if (lowercased(app.displayName).find(q) != std::string::npos ||
          lowercased(app.bundleId).find(q) != std::string::npos) {
        return app;
      }
    }
  }
  throw HelperError("app_not_found", "No application matched '" + std::string(query) + "'");
}

std::vector<std::int32_t> runningPids(platform::Desktop& desktop, std::string_view bundleId) {
  std::vector<std::int32_t> pids;
  for (const auto& app : desktop.workspace().runningApplications(bundleId)) pids.push_back(app.pid);
  return pids;
}

boost::json::object listAppsCommand(platform::Desktop& desktop, const Args& args) {
  const std::string query = lowercased(str(args, "query").value_or(""));
  const auto limit = limitArgument(args);
  boost::json::array apps;
  std::uint64_t total = 0;
  for (const auto& app : allApps(desktop)) {
    bool passes = query.empty() || lowercased(app.displayName).find(query) != std::string::npos ||
                  lowercased(app.bundleId).find(query) != std::string::npos;
    if (!passes) continue;
    if (total++ < limit) apps.push_back(appJSON(app));
  }
  return {{"apps", std::move(apps)}, {"total", total}};
}

boost::json::object resolveAppCommand(platform::Desktop& desktop, const Args& args) {
  auto app = str(args, "app");
  if (!app) throw HelperError("bad_args", "app required");
  auto ref = resolveApp(desktop, *app);
  auto result = appJSON(ref);
  result["path"] = ref.path.value_or("");
  return result;
}

}  // namespace helper
