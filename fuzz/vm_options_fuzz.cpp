// Feeds arbitrary bytes to the VM options decoder: it either returns options within their limits
// or throws the library's own error, never anything else.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vm/Sources/Framework/Error.h"
#include "vm/Sources/GuestVM/GuestVMError.h"
#include "vm/Sources/GuestVM/VMOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto options = guestvm::VMOptions::decode(text);
    if (options.memoryGB < 0 || options.memoryGB > guestvm::kMaxMemoryGB) std::abort();
  } catch (const vz::Error& error) {
    if (error.domain() != guestvm::kErrorDomain || error.code() != guestvm::kErrorBadOptions) {
      std::abort();
    }
  }
  return 0;
}
