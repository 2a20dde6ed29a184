// Screenshots and PDFs returned by the extension are stored as files under <install>/captures,
// and the agent gets the file's path instead of (for PDFs) or besides (for screenshots) the
// Base64 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "daemon/internal/config/config.h"

namespace server {

// <install>/captures
std::string capturesDir(const config::Config& cfg);

// For the actions "screenshot" and "save_as_pdf": writes the result's decoded `base64` to a
// new file "cap-<random>.<png|jpg|pdf>" (mode 0600) and returns the reply object naming it.
// Returns `result` unchanged when it holds no usable Base64 or the file cannot be written.
std::string persistCapture(const config::Config& cfg, std::string result,
                           const std::string& action);

}  // namespace server
