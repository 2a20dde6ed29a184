// Environment and argument lists in the form the exec family takes.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Our environment with `extra` ("NAME=value") added, replacing entries of the same name.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra);

// Null-terminated pointers into `strings`, which must outlive them.
std::vector<char*> pointers(std::vector<std::string>& strings);

}  // namespace testing_support
