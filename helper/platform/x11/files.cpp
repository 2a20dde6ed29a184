// Files of the X11 desktop: the real file system, plus the applications folder that presents
// the desktop entries as bundles.
#include <dirent.h>
#include <sys/stat.h>

#include "helper/platform/x11/applications.h"
#include "helper/platform/x11/desktop_entries.h"
#include "helper/platform/x11/x11_backend.h"

namespace platform {
namespace {

bool isApplicationsFolder(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path == x11::kApplicationsFolder;
}

class X11Files final : public FileService {
 public:
  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override {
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

  std::string displayName(const std::string& path) override { return x11::displayName(path); }

  std::optional<Bundle> openBundle(const std::string& path) override {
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
};

}  // namespace

std::unique_ptr<FileService> makeX11Files() {
  return std::make_unique<X11Files>();
}

}  // namespace platform
