// The browser chosen through /select, kept in the install folder across daemon runs.
#pragma once

#include <string>

#include "daemon/internal/config/config.h"

namespace server {

// <install>/selected-browser
std::string selectFile(const config::Config& cfg);

// The whole file as it is (not trimmed); empty when it cannot be read.
std::string loadSelected(const config::Config& cfg);

// Writes the id (mode 0644, the install folder created with 0755 first); errors are ignored,
// as the selection in memory still holds.
void writeSelected(const config::Config& cfg, const std::string& deviceID);

}  // namespace server
