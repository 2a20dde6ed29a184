// File and bundle services of the simulated desktop: the scene's root stands for "/".
#include "helper/platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>

#include "helper/platform/sim/desktop.h"
#include "helper/platform/sim/sim.h"
#include "helper/platform/user_folders.h"

namespace platform {

std::optional<std::vector<std::string>> SimulatedFiles::contentsOfDirectory(
    const std::string& path) {
  // The lock covers just the path mapping; the directory itself is read after it has been
  // released.
  auto real = sim::Desktop::with([&](sim::Scene& scene) { return sim::realPath(scene, path); });
  if (!real) return std::nullopt;
  // readdir gives the file system's own order, like the platform's listing.
  DIR* dir = ::opendir(real->c_str());
  // A directory that cannot be opened gives nothing, whereas an empty one gives an empty list.
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    // Copied at once, because the next readdir call may overwrite the entry.
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

std::string SimulatedFiles::displayName(const std::string& path) {
  auto end = path.find_last_not_of('/');
  // An empty path, or one made of slashes alone, has no last component and comes back unchanged.
  if (end == std::string::npos) return path;
  auto start = path.find_last_of('/', end);
  // For /a/bc/ the end is 4 and the start is 2, so substr(3, 2) gives bc. Without a slash before
  // the name, it begins at 0.
  return path.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::optional<Bundle> SimulatedFiles::openBundle(const std::string& path) {
  auto real = sim::Desktop::with([&](sim::Scene& scene) { return sim::realPath(scene, path); });
  struct stat info {};
  if (!real || ::stat(real->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  Bundle bundle;
  std::ifstream in(*real + "/Contents/Info.json", std::ios::binary);
  // The directory alone makes a bundle: from here on an unreadable, malformed or non-object
  // Info.json still returns one, just without anything filled in.
  if (!in) return bundle;
  std::stringstream content;
  content << in.rdbuf();
  boost::system::error_code ec;
  auto value = boost::json::parse(content.str(), ec);
  if (ec || !value.is_object()) return bundle;
  bundle.infoDictionary = std::move(value.get_object());
  // An identifier that is not a string stays in the dictionary but is not copied to
  // bundleIdentifier.
  if (auto* id = bundle.infoDictionary.if_contains("CFBundleIdentifier"); id && id->is_string()) {
    bundle.bundleIdentifier = std::string(id->get_string());
  }
  return bundle;
}

std::string SimulatedFiles::homeDirectory() {
  return userHomeDirectory();
}

std::string SimulatedFiles::temporaryDirectory() {
  return userTemporaryDirectory();
}

}  // namespace platform
