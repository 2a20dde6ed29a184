/*
 * Works out the user's folders from the environment at each call, with nothing cached, and serves
 * them as the default answers of FileService.
 */
#include "helper/platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "helper/platform/files.h"

namespace platform {

std::string userHomeDirectory() {
  std::string home;
  // An empty HOME counts as unset. If the user database has no folder either, the result is empty.
  if (const char* variable = std::getenv("HOME"); variable && *variable) {
    home = variable;
  } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
    home = user->pw_dir;
  }
  while (home.size() > 1 && home.ends_with('/')) home.pop_back();
  // "/home/user//" has become "/home/user" here, while "/" keeps its only slash.
  return home;
}

std::string userTemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string out = (tmp && *tmp) ? tmp : "/tmp";
  if (!out.ends_with('/')) out += '/';
  return out;
}

std::string lastPathComponent(const std::string& path) {
  auto end = path.find_last_not_of('/');
  // An empty path, or one of slashes only, comes back unchanged.
  if (end == std::string::npos) return path;
  auto start = path.find_last_of('/', end);
  // For "/opt/app/" end is 7 and the slash before it is at 4, so three characters from 5 give
  // "app".
  start = start == std::string::npos ? 0 : start + 1;
  return path.substr(start, end - start + 1);
}

std::string FileService::homeDirectory() {
  return userHomeDirectory();
}

std::string FileService::temporaryDirectory() {
  return userTemporaryDirectory();
}

}  // namespace platform
