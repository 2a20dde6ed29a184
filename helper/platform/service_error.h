// The error every desktop service raises when it fails. Commands let it pass: `handle` reports
// it with the code "error" and this description, unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

struct ServiceError : std::runtime_error {
  explicit ServiceError(const std::string& description) : std::runtime_error(description) {}
};

}  // namespace platform
