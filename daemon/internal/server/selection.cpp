#include "daemon/internal/server/selection.h"

#include <sys/stat.h>

#include "daemon/internal/fsutil/fsutil.h"

namespace server {

std::string selectFile(const config::Config& cfg) {
  return fsutil::join(cfg.InstallDir, "selected-browser");
}

std::string loadSelected(const config::Config& cfg) {
  std::string text;
  if (fsutil::readFile(selectFile(cfg), text)) return {};
  return text;
}

void writeSelected(const config::Config& cfg, const std::string& deviceID) {
  ::mkdir(cfg.InstallDir.c_str(), 0755);
  (void)fsutil::writeFile(selectFile(cfg), deviceID, 0644);
}

}  // namespace server
