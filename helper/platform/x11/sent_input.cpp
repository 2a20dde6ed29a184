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

}  // namespace

bool takesSentInput(platform::Pid pid) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  std::error_code error;
  const auto program = std::filesystem::read_symlink(process / "exe", error);
  if (error || isChromiumBased(program.string())) return false;
  std::ifstream maps(process / "maps");
  for (std::string line; std::getline(maps, line);) {
    for (auto library : kSentInputToolkits) {
      if (line.find(library) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace x11
