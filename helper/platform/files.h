// File and bundle services: directory listings, display names, application bundles and
// their information dictionaries, and the user's folders.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The names of the entries of the folder at `path`, in the order the file system lists them
// ("." and ".." excluded); absent when it cannot be listed (missing, not a folder, no access).
std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path);

// The name the file manager shows for `path`: its last path component.
std::string displayName(const std::string& path);

// An application bundle opened from its folder.
struct Bundle {
  std::optional<std::string> bundleIdentifier;
  // The information dictionary; empty when the bundle has none. Values keep their own kinds
  // (a "CFBundleName" may be a string or anything else).
  boost::json::object infoDictionary;
};

// Opens the bundle folder at `path`; absent when it is not a bundle.
std::optional<Bundle> openBundle(const std::string& path);

// The user's home folder, without a trailing slash.
std::string homeDirectory();

// The user's temporary folder, always ending with "/".
std::string temporaryDirectory();

}  // namespace platform
