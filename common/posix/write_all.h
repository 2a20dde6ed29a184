// Writing a whole buffer to a file descriptor, across short writes and interrupted calls.
#pragma once

#include <string_view>

namespace posix {

// Writes every byte of `bytes` to `fd` (blocking); false when a write fails.
bool writeAll(int fd, std::string_view bytes);

}  // namespace posix
