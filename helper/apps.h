// Application discovery and resolution: the running and installed applications, the loose
// names agents use for them, and the processes of one application. Nothing is cached: every
// call looks at the system afresh.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/platform/desktop.h"
#include "helper/protocol/args.h"

namespace helper {

// The identity of one application.
struct AppRef {
  std::string bundleId;  // never empty
  std::string displayName;
  std::optional<std::int32_t> pid;  // present when running
  std::optional<std::string> path;  // the bundle's path, when known
};

// The running ordinary ("regular") applications with a bundle identifier, in the platform's
// order; several instances of one application each give an entry.
std::vector<AppRef> runningApps(platform::Desktop& desktop);

// The application bundles of the installed-application roots and their direct sub-folders;
// the first bundle found for an identifier wins.
std::vector<AppRef> installedApps(platform::Desktop& desktop);

// `runningApps`, then the installed applications whose identifier is not listed yet.
std::vector<AppRef> allApps(platform::Desktop& desktop);

// The application `query` names: by identifier, by name, by the bundle names of a running
// application, then by substring. Raises HelperError "app_not_found".
AppRef resolveApp(platform::Desktop& desktop, std::string_view query);

// The pids of every running process whose bundle identifier is exactly `bundleId`.
std::vector<std::int32_t> runningPids(platform::Desktop& desktop, std::string_view bundleId);

// "list_apps": {"apps", "total"}, filtered by "query", at most "limit" entries.
boost::json::object listAppsCommand(platform::Desktop& desktop, const Args& args);

// "resolve_app": the application "app" names, with its path.
boost::json::object resolveAppCommand(platform::Desktop& desktop, const Args& args);

}  // namespace helper
