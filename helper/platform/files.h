// File and bundle services: directory listings, display names, application bundles and
// their information dictionaries, and the user's folders.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An application bundle opened from its folder.
struct Bundle {
  std::optional<std::string> bundleIdentifier;
  // The information dictionary; empty when the bundle has none. Values keep their own kinds
  // (a "CFBundleName" may be a string or anything else).
  boost::json::object infoDictionary;
};

class FileService {
 public:
  virtual ~FileService() = default;

  // The names of the entries of the folder at `path`, in the order the file system lists them
  // ("." and ".." excluded); absent when it cannot be listed (missing, not a folder, no access).
  virtual std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) = 0;

  // The name the file manager shows for `path`: its last path component.
  virtual std::string displayName(const std::string& path) = 0;

  // Opens the bundle folder at `path`; absent when it is not a bundle.
  virtual std::optional<Bundle> openBundle(const std::string& path) = 0;

  // The user's home folder, without a trailing slash.
  virtual std::string homeDirectory() = 0;

  // The user's temporary folder, always ending with "/".
  virtual std::string temporaryDirectory() = 0;
};

}  // namespace platform
