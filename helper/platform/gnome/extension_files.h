// The files of the helper's GNOME Shell extension (shell-extension/), built into the helper so
// that it can install them wherever it runs.
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <string_view>
#include <vector>

namespace platform::gnome {

inline constexpr std::string_view kShellExtensionUuid = "cu-helper@velto";

struct ExtensionFile {
  std::string_view name;
  std::string_view contents;
};

const std::vector<ExtensionFile>& shellExtensionFiles();

}  // namespace platform::gnome
