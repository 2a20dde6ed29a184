// The browser chosen through /select: one value for the whole daemon, shared by every caller and
// session, and kept in <install>/selected-browser across daemon runs.
#pragma once

#include <mutex>
#include <string>

#include "daemon/internal/config/config.h"

namespace server {

class Selection {
 public:
  // Loads the persisted selection (loadSelected): the whole file as it is, not trimmed; empty
  // when it cannot be read.
  explicit Selection(const config::Config& cfg);
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  // The selected device id; empty when none was ever selected.
  std::string selected() const;

  // Sets the selection and writes it to the file (mode 0644, the install folder created with
  // 0755 first). Write errors are ignored, as the selection in memory still holds.
  void saveSelected(const std::string& deviceID);

 private:
  const std::string installDir_;
  const std::string file_;
  // Also held while the file is written, so that the file ends up holding the same id as memory
  // when two selections race.
  mutable std::mutex selMu_;
  std::string selected_;
};

}  // namespace server
