// Whole files for tests: fixtures to read, logs and other files that a process under test leaves,
// and files to put in its way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// The bytes of `path`; empty when it is missing or cannot be read.
std::string readFile(const std::filesystem::path& path);

// Replaces the contents of `path` with `bytes`, creating its folders first.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace testing_support
