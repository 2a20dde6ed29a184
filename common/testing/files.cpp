#include "common/testing/files.h"

#include <fstream>
#include <iterator>

namespace testing_support {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A read that fails after the open (the /proc file of a process that has just ended) throws
  // from the stream buffer whatever the stream's exception mask.
  try {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the return.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testing_support
