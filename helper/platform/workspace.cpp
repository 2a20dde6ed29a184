/*
 * Filters the full list by exact identifier, keeping its order; applications without an identifier
 * never match.
 */
#include "helper/platform/workspace.h"

namespace platform {

std::vector<RunningApplication> WorkspaceService::runningApplications(
    std::string_view bundleIdentifier) {
  std::vector<RunningApplication> out;
  for (auto& app : runningApplications()) {
    if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
  }
  return out;
}

}  // namespace platform
