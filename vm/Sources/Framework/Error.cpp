/*
 * Builds the layer's ready-made errors; callers pass the error number in, so they save errno
 * before any cleanup that could change it.
 */
#include "vm/Sources/Framework/Error.h"

#include <cstring>

namespace vz {

Error posixError(int errnum, const std::string& prefix) {
  return Error(kPOSIXErrorDomain, errnum, prefix + std::strerror(errnum));
}

Error notRunningError() {
  return Error(kErrorDomain, kErrorInvalidVirtualMachineState,
               "The virtual machine is not running.");
}

}  // namespace vz
