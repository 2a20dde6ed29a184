#include "daemon/internal/server/selection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace server {

std::string selectFile(const config::Config& cfg) {
  return (std::filesystem::path(cfg.InstallDir) / "selected-browser").string();
}

std::string loadSelected(const config::Config& cfg) {
  std::ifstream in(selectFile(cfg), std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeSelected(const config::Config& cfg, const std::string& deviceID) {
  ::mkdir(cfg.InstallDir.c_str(), 0755);
  const int fd = ::open(selectFile(cfg).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t written = 0;
  while (written < deviceID.size()) {
    const auto n = ::write(fd, deviceID.data() + written, deviceID.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace server
