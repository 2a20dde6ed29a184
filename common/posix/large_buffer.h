// Buffers of tens of MiB that are filled once (a screenshot's message, its decoded bytes).
#pragma once

#include <cstddef>
#include <string>

namespace posix {

// An empty string with room for `capacity` bytes, none of them touched yet. When it is large, its
// memory is asked to be backed by huge pages where the system has them (Linux transparent huge
// pages): filling it then faults once per 2 MiB instead of once per 4 KiB page, and those
// faults, not the copying, are most of the cost of filling fresh memory.
std::string largeBuffer(std::size_t capacity);

}  // namespace posix
