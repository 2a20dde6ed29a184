#include "vm/Sources/Framework/Error.h"

#include <cstring>

namespace vz {

Error posixError(int errnum, const std::string& prefix) {
  return Error(kPOSIXErrorDomain, errnum, prefix + std::strerror(errnum));
}

}  // namespace vz
