/*
 * Turns a compositor's window list into a list of running applications with the help of GIO's
 * desktop entries. Each process is described once, from its first window in the list. The
 * compositor's name for it is looked up as a desktop entry, which supplies identifier, name and
 * path; without one, the compositor's name and the window title stand in. The lookup hands out a
 * reference that the describing function must release.
 */
#include "helper/platform/wayland/applications.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace platform::wayland {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // The form with both ends makes strings of different length unequal. The casts are needed
  // because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The desktop entry a compositor's application name stands for: that file when it exists, else
// the entry whose StartupWMClass is the name or whose id ends in ".<name>" (a Wayland app id such
// as "mousepad" for org.xfce.mousepad.desktop), ignoring case.
GDesktopAppInfo* entryFor(const std::string& name) {
  if (name.empty()) return nullptr;
  if (auto* info = g_desktop_app_info_new((name + ".desktop").c_str())) return info;
  GDesktopAppInfo* found = nullptr;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item && !found; item = item->next) {
    auto* info = G_DESKTOP_APP_INFO(item->data);
    const char* wmClass = g_desktop_app_info_get_startup_wm_class(info);
    std::string_view id = g_app_info_get_id(G_APP_INFO(info));
    if (id.ends_with(".desktop")) id.remove_suffix(8);
    const auto dot = id.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? id : id.substr(dot + 1);
    if ((wmClass && equalIgnoringCase(wmClass, name)) || equalIgnoringCase(last, name)) {
      // Takes a reference of its own, because freeing the list below releases the one the list
      // holds.
      found = G_DESKTOP_APP_INFO(g_object_ref(info));
    }
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

RunningApplication describe(const WindowOwner& window) {
  RunningApplication app;
  app.pid = window.pid;
  if (GDesktopAppInfo* info = entryFor(window.desktopEntry)) {
    std::string_view id = g_app_info_get_id(G_APP_INFO(info));
    if (id.ends_with(".desktop")) id.remove_suffix(8);
    app.bundleIdentifier = std::string(id);
    app.localizedName = g_app_info_get_name(G_APP_INFO(info));
    // The path, like the identifier and name, is copied before the entry is released, since the
    // entry owns the strings.
    if (const char* file = g_desktop_app_info_get_filename(info)) app.bundlePath = file;
    g_object_unref(info);
  } else {
    if (!window.desktopEntry.empty()) app.bundleIdentifier = window.desktopEntry;
    app.localizedName = window.title;
  }
  return app;
}

}  // namespace

std::vector<RunningApplication> applicationsOf(const std::vector<WindowOwner>& windows) {
  std::vector<RunningApplication> apps;
  for (const auto& window : windows) {
    // Without a process id, a window cannot be tied to an application.
    if (window.pid <= 0) continue;
    // Windows of pids 7, 9 and 7 give two applications, with 7 described from its first window.
    if (std::any_of(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == window.pid; })) {
      continue;
    }
    apps.push_back(describe(window));
  }
  return apps;
}

}  // namespace platform::wayland
