// The user's folders as every backend reports them: from the environment, as a login sets it.
#pragma once

#include <string>

namespace platform {

// HOME, else the user database's home folder; without a trailing slash.
std::string userHomeDirectory();

// TMPDIR, else "/tmp"; always ending with "/".
std::string userTemporaryDirectory();

}  // namespace platform
