#include "helper/platform/x11/sent_input.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The program the process runs; absent when it cannot be read (the process ended, or belongs to
// another user).
std::optional<std::string> programOf(platform::Pid pid) {
  std::error_code error;
  auto program = std::filesystem::read_symlink(processFolder(pid) / "exe", error);
  if (error) return std::nullopt;
  return program.string();
}

}  // namespace

bool isChromiumProcess(platform::Pid pid) {
  const auto program = programOf(pid);
  return program && isChromiumBased(*program);
}

bool takesSentInput(platform::Pid pid) {
  const auto program = programOf(pid);
  if (!program || isChromiumBased(*program)) return false;
  std::ifstream maps(processFolder(pid) / "maps");
  for (std::string line; std::getline(maps, line);) {
    for (auto library : kSentInputToolkits) {
      if (line.find(library) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace x11
