/*
 * Keeps one chosen id in memory and on disk: the constructor reads the file once, and later reads
 * are answered from memory under the mutex.
 */
#include "daemon/internal/server/selection.h"

#include <sys/stat.h>

#include "daemon/internal/fsutil/fsutil.h"

namespace server {
namespace {

std::string loadSelected(const std::string& file) {
  std::string text;
  if (fsutil::readFile(file, text)) return {};
  return text;
}

}  // namespace

// file_ is declared before selected_, so it is already built when loadSelected reads it.
Selection::Selection(const config::Config& cfg)
    : installDir_(cfg.InstallDir),
      file_(fsutil::join(cfg.InstallDir, "selected-browser")),
      selected_(loadSelected(file_)) {}

std::string Selection::selected() const {
  std::lock_guard lock(selMu_);
  return selected_;
}

void Selection::saveSelected(const std::string& deviceID) {
  std::lock_guard lock(selMu_);
  selected_ = deviceID;
  ::mkdir(installDir_.c_str(), 0755);
  (void)fsutil::writeFile(file_, deviceID, 0644);
}

}  // namespace server
