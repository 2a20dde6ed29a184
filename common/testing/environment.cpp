/*
 * Builds the environment and the pointer arrays for starting a child process; the pointers refer
 * to the strings' own storage.
 */
#include "common/testing/environment.h"

#include <string_view>

extern char** environ;

namespace testing_support {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const auto name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Names are compared up to the first '=', so `HOME=/tmp` in extra drops an inherited
    // `HOME=/root` and leaves `HOMEPAGE=x`.
    for (const auto& x : extra) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace testing_support
