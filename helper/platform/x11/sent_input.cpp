#include "helper/platform/x11/sent_input.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "helper/platform/x11/accessible_launch.h"

namespace x11 {
namespace {

// The toolkit libraries (as mapped files' names begin) of the toolkits that take sent input.
constexpr std::array<std::string_view, 2> kSentInputToolkits = {"/libgtk-3.so", "/libQt5Gui.so"};

std::filesystem::path processFolder(platform::Pid pid) {
  return "/proc/" + std::to_string(pid);
}

}  // namespace

bool isChromiumProcess(platform::Pid pid) {
  std::error_code error;
  const auto program = std::filesystem::read_symlink(processFolder(pid) / "exe", error);
  return !error && isChromiumBased(program.string());
}

bool takesSentInput(platform::Pid pid) {
  std::error_code error;
  if (!std::filesystem::exists(processFolder(pid) / "exe", error) || isChromiumProcess(pid)) {
    return false;
  }
  std::ifstream maps(processFolder(pid) / "maps");
  for (std::string line; std::getline(maps, line);) {
    for (auto library : kSentInputToolkits) {
      if (line.find(library) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace x11
