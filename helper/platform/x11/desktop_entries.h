// Desktop entries (".desktop" files) from the XDG data folders: the installed applications.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace x11 {

struct DesktopEntry {
  std::string id;    // "org.example.App" for applications/org.example.App.desktop
  std::string path;  // the file
  std::string type;
  std::string name;
  std::string exec;
  std::string icon;
  std::string startupWMClass;
  bool noDisplay = false;
  bool hidden = false;

  // An application the user may see and launch.
  bool regular() const { return type == "Application" && !noDisplay && !hidden; }
};

// Every entry of $XDG_DATA_HOME/applications (default ~/.local/share) and then
// $XDG_DATA_DIRS/applications (default /usr/local/share:/usr/share), in that order; the first
// file of a desktop id wins. Files in subfolders get ids with "-" for "/".
std::vector<DesktopEntry> desktopEntries();

std::optional<DesktopEntry> desktopEntry(std::string_view id);

// The entry's Exec line as the argument vector to run: quoting and escapes undone, field codes
// expanded ("%c" the name, "%k" the file, "%i" the icon) or dropped (files and URLs: nothing
// is opened with the application). Absent when the line is malformed or empty.
std::optional<std::vector<std::string>> launchArguments(const DesktopEntry& entry);

}  // namespace x11
