/*
 * Thin wrappers over POSIX file calls that hand failures back as a std::error_code, plus a path
 * join that works on text alone and never touches the disk. The functions share no state, and each
 * descriptor is opened and closed within one call. Files are written in place, so a write that
 * fails midway leaves the old content gone.
 */
#include "daemon/internal/fsutil/fsutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fsutil {
namespace {

// Call it straight after the failing call, since a later one may overwrite errno.
std::error_code lastError() {
  return {errno, std::system_category()};
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::error_code makeDirs(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? std::error_code{}
                               : std::make_error_code(std::errc::not_a_directory);
  }
  // Parent first, skipping trailing separators so "a/b/" creates "a".
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  // For "a/b/" end is 3 and the slash found is at 1, so the parent is "a". "/a" (slash at 0) and
  // "a" (no slash) end the recursion.
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  if (slash != std::string::npos && slash > 0) {
    if (auto ec = makeDirs(path.substr(0, slash), mode)) return ec;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Saved first, because the stat in isDir can change errno.
    const auto ec = lastError();
    // Someone else may have created it in the meantime.
    if (isDir(path)) return {};
    return ec;
  }
  return {};
}

std::error_code writeFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return lastError();
  std::error_code result;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      result = lastError();
      break;
    }
    // write may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // close can report a delayed write error, but an earlier error is kept.
  if (::close(fd) != 0 && !result) result = lastError();
  return result;
}

std::string join(std::string_view base, std::string_view name) {
  if (base.empty()) return std::string(name);
  std::string path(base);
  path += '/';
  path += name;
  // Normalizing "a/b/.." gives "a/", hence the stripping below.
  path = std::filesystem::path(path).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::error_code readFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  // Cleared only after a successful open, so a failed open leaves the caller's string as it was.
  bytes.clear();
  char buf[65536];
  std::error_code result;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = lastError();
      break;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace fsutil
