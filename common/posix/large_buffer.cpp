#include "common/posix/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace posix {

std::string largeBuffer(std::size_t capacity) {
  std::string buffer;
  buffer.reserve(capacity);
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kHugePage = 2u << 20;
  if (capacity >= kHugePage) {
    // The advice covers whole pages inside the buffer; it is only advice, so a refusal changes
    // nothing but the speed.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    const auto begin = (start + page - 1) / page * page;
    const auto end = (start + capacity) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#endif
  return buffer;
}

}  // namespace posix
