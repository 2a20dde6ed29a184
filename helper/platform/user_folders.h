// Paths as every backend reports them: the user's folders from the environment, as a login
// sets it, and the name a path ends with.
#pragma once

#include <string>

namespace platform {

// HOME, else the user database's home folder; without a trailing slash.
std::string userHomeDirectory();

// TMPDIR, else "/tmp"; always ending with "/".
std::string userTemporaryDirectory();

// The last component of `path`, trailing slashes left out; `path` itself when it has none.
std::string lastPathComponent(const std::string& path);

}  // namespace platform
