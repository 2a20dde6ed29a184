// Files of the X11 desktop: the real file system, plus the applications folder that presents
// the desktop entries as bundles.
#include <dirent.h>
#include <sys/stat.h>

#include "helper/platform/user_folders.h"
#include "helper/platform/x11/applications.h"
#include "helper/platform/x11/desktop_entries.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

// Trailing slashes are dropped first, so the folder matches with or without them; the size check
// leaves "/" whole.
bool isApplicationsFolder(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path == x11::kApplicationsFolder;
}

// For "/usr/share/" the last non-slash is at 9 and the slash before it at 4, giving "share". An
// empty path or one of slashes alone comes back unchanged.
std::string lastComponent(const std::string& path) {
  auto end = path.find_last_not_of('/');
  if (end == std::string::npos) return path;
  auto start = path.find_last_of('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return path.substr(start, end - start + 1);
}

}  // namespace

std::optional<std::vector<std::string>> X11Files::contentsOfDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (isApplicationsFolder(path)) {
    for (const auto& entry : x11::desktopEntries()) {
      if (entry.regular()) names.push_back(entry.id + ".app");
    }
    return names;
  }
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::nullopt;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

std::string X11Files::displayName(const std::string& path) {
  if (auto id = x11::desktopIdOfBundlePath(path)) {
    if (auto entry = x11::desktopEntry(*id); entry && !entry->name.empty()) {
      return entry->name + ".app";
    }
  }
  return lastComponent(path);
}

std::optional<Bundle> X11Files::openBundle(const std::string& path) {
  if (auto id = x11::desktopIdOfBundlePath(path)) {
    auto entry = x11::desktopEntry(*id);
    if (!entry) return std::nullopt;
    Bundle bundle;
    bundle.bundleIdentifier = entry->id;
    bundle.infoDictionary["CFBundleName"] = entry->name.empty() ? entry->id : entry->name;
    return bundle;
  }
  // Any other folder is a bundle without an identifier or information.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return Bundle{};
}

std::string X11Files::homeDirectory() {
  return userHomeDirectory();
}

std::string X11Files::temporaryDirectory() {
  return userTemporaryDirectory();
}

}  // namespace platform
