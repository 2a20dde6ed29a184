// An error of the virtualization layer or of the library: a domain, a code and a description,
// in the manner of the platform's error objects.
#pragma once

#include <exception>
#include <string>

namespace vz {

// Domain of the virtualization framework's own errors, and its codes that the layer reports.
inline constexpr const char* kErrorDomain = "VZErrorDomain";
enum ErrorCode : long {
  kErrorInternal = 1,
  kErrorInvalidVirtualMachineConfiguration = 2,
  kErrorInvalidVirtualMachineState = 3,
  kErrorInvalidVirtualMachineStateTransition = 4,
  kErrorInvalidDiskImage = 5,
};
// Domain of errors that carry a system error number as their code.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// A plain value: copies share nothing, so an error may be handed from one thread to another.
class Error : public std::exception {
 public:
  Error(std::string domain, long code, std::string description)
      : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string domain_;
  long code_;
  std::string description_;
};

// A POSIX-domain error for `errnum` whose description is `prefix` and the system's text.
Error posixError(int errnum, const std::string& prefix);

// An operation that needs a running machine, asked of one that is not.
Error notRunningError();

}  // namespace vz
