// The few file operations the daemon needs with exact modes: folders with their parents, and
// whole files written or read at once.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>

namespace fsutil {

// Creates the folder and any missing parents with the given mode (less the umask). An existing
// folder is fine; an existing entry of another kind fails with "not a directory".
std::error_code makeDirs(const std::string& path, mode_t mode);

// Writes the bytes to the file, creating it with the mode when missing and truncating it when it
// exists (an existing file keeps its mode).
std::error_code writeFile(const std::string& path, std::string_view bytes, mode_t mode);

// Joins two path pieces with one separator and cleans the result lexically: repeated separators
// and "." elements go, ".." removes the element before it, and no separator ends the result
// unless it is the root "/". An empty base gives `name` unchanged.
std::string join(std::string_view base, std::string_view name);

// Reads the whole file.
std::error_code readFile(const std::string& path, std::string& bytes);

}  // namespace fsutil
