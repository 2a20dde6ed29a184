// Installing the helper's GNOME Shell extension for the user, as GNOME finds user extensions:
// its files under <data home>/gnome-shell/extensions/<uuid>/, its uuid added to
// org.gnome.shell's enabled-extensions (the user's others kept) and disable-user-extensions
// cleared. The shell loads it at the next login.
#pragma once

#ifndef VELTO_PLATFORM_GNOME
#error "only the GNOME backend (helper_platform_gnome) includes helper/platform/gnome"
#endif

#include <filesystem>

namespace platform::gnome {

// XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path userDataHome();

// The folder the extension's files go to under `dataHome`.
std::filesystem::path shellExtensionFolder(const std::filesystem::path& dataHome);

// Whether this build's files are in place under `dataHome` and the settings enable them.
bool shellExtensionInstalled(const std::filesystem::path& dataHome);

// Writes the files and enables the extension; throws ServiceError when either cannot be done
// (no GNOME Shell settings schema, an unwritable folder).
void installShellExtension(const std::filesystem::path& dataHome);

}  // namespace platform::gnome
