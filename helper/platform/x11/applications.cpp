/*
 * Builds the list of running applications from the windows on the display, since a process counts
 * as an application here by owning a client window. Windows are grouped by process, each window's
 * identity is matched against the desktop entries, and the first match supplies the name,
 * identifier and bundle path. The same desktop ids are mapped to bundle paths and back, so a path
 * reported for an application can be resolved to its entry again.
 */
#include "helper/platform/x11/applications.h"

#include <algorithm>
#include <cctype>

#include "helper/platform/user_folders.h"
#include "helper/platform/x11/desktop_entries.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/window_tree.h"

namespace x11 {
namespace {

// Both ends are passed to std::equal, so strings of different length compare unequal instead of
// reading past the shorter one. The casts matter because std::tolower is undefined for negative
// char values.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// What a window says about the application that owns it.
struct WindowIdentity {
  std::optional<std::string> gtkApplicationId;
  std::optional<WindowClass> windowClass;
};

WindowIdentity identityOf(Display* display, Window window) {
  return {bytesProperty(display, window, "_GTK_APPLICATION_ID"), windowClass(display, window)};
}

// The desktop entry of a window, tried in this order: the GTK application id as the desktop
// id; StartupWMClass equal to the WM_CLASS class or instance; a desktop id equal to the class
// or instance, ignoring case.
const DesktopEntry* entryFor(const WindowIdentity& identity,
                             const std::vector<DesktopEntry>& entries) {
  // Returns a pointer into `entries`, valid only while that vector lives; describe copies the
  // strings out of it.
  auto find = [&](auto&& match) -> const DesktopEntry* {
    auto found = std::find_if(entries.begin(), entries.end(), match);
    return found == entries.end() ? nullptr : &*found;
  };
  // An application id that matches no entry is not final: the search goes on with the window
  // class.
  if (identity.gtkApplicationId) {
    if (auto* e = find([&](const DesktopEntry& e) { return e.id == *identity.gtkApplicationId; })) {
      return e;
    }
  }
  if (!identity.windowClass) return nullptr;
  const auto& c = *identity.windowClass;
  // This comparison is case-sensitive. Without the test for empty, an entry that sets no
  // StartupWMClass would match any window whose class or instance is empty.
  if (auto* e = find([&](const DesktopEntry& e) {
        return !e.startupWMClass.empty() &&
               (e.startupWMClass == c.className || e.startupWMClass == c.instance);
      })) {
    return e;
  }
  return find([&](const DesktopEntry& e) {
    return (!c.className.empty() && equalIgnoringCase(e.id, c.className)) ||
           (!c.instance.empty() && equalIgnoringCase(e.id, c.instance));
  });
}

// Tries every window for a desktop entry before falling back to class names, so a later window
// with an entry beats an earlier one without.
platform::RunningApplication describe(platform::Pid pid, const std::vector<WindowIdentity>& windows,
                                      const std::vector<DesktopEntry>& entries) {
  platform::RunningApplication app;
  app.pid = pid;
  for (const auto& identity : windows) {
    if (const auto* entry = entryFor(identity, entries)) {
      app.bundleIdentifier = entry->id;
      app.localizedName = entry->name.empty() ? entry->id : entry->name;
      app.bundlePath = bundlePath(entry->id);
      if (entry->noDisplay) app.activationPolicy = platform::ActivationPolicy::accessory;
      return app;
    }
  }
  // No entry: the window class names the application.
  for (const auto& identity : windows) {
    if (!identity.windowClass) continue;
    const auto& c = *identity.windowClass;
    // The class is preferred and the instance stands in when it is empty. No bundle path is set on
    // this route, as there is no entry to build it from.
    const auto& name = c.className.empty() ? c.instance : c.className;
    if (name.empty()) continue;
    app.bundleIdentifier = name;
    app.localizedName = name;
    return app;
  }
  // Nothing identified the process: it is still listed, with its pid and the default regular
  // policy, but without name or identifier.
  return app;
}

// The windows of each owning process, processes in the order of their first window.
std::vector<std::pair<platform::Pid, std::vector<WindowIdentity>>> windowsByPid(Display* display) {
  // A vector searched linearly, not a map, because the order of first appearance has to survive.
  std::vector<std::pair<platform::Pid, std::vector<WindowIdentity>>> out;
  for (Window window : clientWindowsOldestFirst(display)) {
    auto pid = windowPid(display, window);
    // A window that does not tell its process cannot be assigned to an application and is left
    // out.
    if (!pid) continue;
    auto slot =
        std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == *pid; });
    // The insertion may move the elements, so `slot` takes the iterator it returns.
    if (slot == out.end()) slot = out.insert(out.end(), {*pid, {}});
    slot->second.push_back(identityOf(display, window));
  }
  return out;
}

}  // namespace

std::string bundlePath(std::string_view id) {
  return std::string(kApplicationsFolder) + "/" + std::string(id) + ".app";
}

std::optional<std::string> desktopIdOfBundlePath(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::string prefix = std::string(kApplicationsFolder) + "/";
  constexpr std::string_view kSuffix = ".app";
  if (!path.starts_with(prefix) || !path.ends_with(kSuffix)) return std::nullopt;
  // Cannot wrap below zero: the prefix ends in '/', which the suffix does not contain, so the two
  // never overlap. "/Applications/foo.app" leaves "foo".
  auto id = path.substr(prefix.size(), path.size() - prefix.size() - kSuffix.size());
  // Rejects "/Applications/.app" and nested paths such as "/Applications/a/b.app".
  if (id.empty() || id.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(id);
}

std::string displayName(const std::string& path) {
  if (auto id = desktopIdOfBundlePath(path)) {
    // An id without an entry, or an entry without a name, falls through to the path's last
    // component.
    if (auto entry = desktopEntry(*id); entry && !entry->name.empty()) return entry->name + ".app";
  }
  return platform::lastPathComponent(path);
}

std::vector<platform::RunningApplication> runningApplications(Display* display) {
  // Loaded once and shared by all processes of this call.
  const auto entries = desktopEntries();
  std::vector<platform::RunningApplication> out;
  for (const auto& [pid, windows] : windowsByPid(display)) {
    out.push_back(describe(pid, windows, entries));
  }
  return out;
}

std::optional<platform::RunningApplication> runningApplication(Display* display,
                                                               platform::Pid pid) {
  for (auto& [owner, windows] : windowsByPid(display)) {
    // The entries are loaded only once the process is found; the temporary list outlives the call
    // to describe.
    if (owner == pid) return describe(pid, windows, desktopEntries());
  }
  return std::nullopt;
}

}  // namespace x11
