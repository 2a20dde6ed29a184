// The library's own errors: domain "GuestVM" with a numeric code.
#pragma once

#include <string>

#include "vm/Sources/Framework/Error.h"

namespace guestvm {

inline constexpr const char* kErrorDomain = "GuestVM";

enum ErrorCode : long {
  kErrorBadOptions = 1,
  kErrorNotStarted = 2,
  kErrorAlreadyRunning = 3,
  kErrorNoSocketDevice = 100,
};

inline vz::Error guestVMError(ErrorCode code, const std::string& description) {
  return vz::Error(kErrorDomain, code, description);
}

}  // namespace guestvm
