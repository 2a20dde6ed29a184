// The error every desktop service raises when it fails. Commands let it pass: `handle` reports
// it with the code "error" and this description, unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

struct ServiceError : std::runtime_error {
  explicit ServiceError(const std::string& description) : std::runtime_error(description) {}
};

// Input for one application that the desktop cannot deliver without changing the user's focus
// (a compositor that gives input only to the focused window and would not lend it). Nothing was
// sent. Commands report it with the code "unsupported_background_input".
struct BackgroundInputUnsupported : ServiceError {
  using ServiceError::ServiceError;
};

}  // namespace platform
