#include "helper/platform/kde/applications.h"

#include "helper/platform/wayland/applications.h"

namespace platform::kde {

std::vector<RunningApplication> applicationsOf(const std::vector<KWinWindow>& windows) {
  std::vector<wayland::WindowOwner> owners;
  for (const auto& w : windows) owners.push_back({w.pid, w.desktopFile, w.caption});
  return wayland::applicationsOf(owners);
}

}  // namespace platform::kde
