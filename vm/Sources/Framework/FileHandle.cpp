/*
 * Closes descriptors with the objects that own them and makes two ready handles.
 */
#include <fcntl.h>
#include <unistd.h>

#include "vm/Sources/Framework/Configuration.h"
#include "vm/Sources/Framework/VirtualMachine.h"

namespace vz {

VirtioSocketConnection::~VirtioSocketConnection() {
  ::close(fd_);
}

FileHandle::~FileHandle() {
  // A descriptor of -1, as a failed open leaves it, is skipped.
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::shared_ptr<FileHandle> FileHandle::standardError() {
  // Borrowed, so the process keeps its error stream.
  return std::make_shared<FileHandle>(STDERR_FILENO, false);
}

std::shared_ptr<FileHandle> FileHandle::nullDevice() {
  return std::make_shared<FileHandle>(::open("/dev/null", O_WRONLY | O_CLOEXEC), true);
}

}  // namespace vz
