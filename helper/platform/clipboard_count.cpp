/*
 * Runs each observation or change as one read, compute and write of a count and the last owner,
 * with an exclusive file lock held so that processes sharing the file take turns. The new state
 * comes from the stored one alone, and its count is what the caller gets. When there is no path or
 * the file cannot be opened, a mutex-guarded state in this process takes the file's place.
 */
#include "helper/platform/clipboard_count.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>

namespace platform {
namespace {

struct State {
  std::int64_t count = 0;
  std::string owner;
};

// Without a runtime folder: this process's own state.
std::mutex localMutex;
std::optional<State> localState;

std::string readAll(int fd) {
  std::string text;
  char buffer[256];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// Empty or malformed text gives no state, so a file that has just been created starts a new count.
std::optional<State> parse(const std::string& text) {
  std::istringstream in(text);
  State state;
  if (!(in >> state.count >> state.owner)) return std::nullopt;
  return state;
}

State next(std::optional<State> stored, const std::string& owner, bool changed) {
  // A first observation gives 0 and a first change 1. With count 5 and owner "a" stored, observing
  // "a" keeps 5, while observing "b" or advancing as "a" gives 6.
  if (!stored) return {changed ? 1 : 0, owner};
  if (changed || stored->owner != owner) return {stored->count + 1, owner};
  return *stored;
}

}  // namespace

ClipboardCount::ClipboardCount(std::string display) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return;
  std::string name;
  // The display ":0" becomes "_0"; replacing slashes too keeps a socket path from adding folders
  // to the name.
  for (char c : display) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  path_ = std::string(runtime) + "/velto-clipboard-" + name;
}

std::int64_t ClipboardCount::observe(const std::string& owner) {
  return update(owner, false);
}

std::int64_t ClipboardCount::advance(const std::string& owner) {
  return update(owner, true);
}

std::int64_t ClipboardCount::update(const std::string& owner, bool changed) {
  const int fd =
      path_.empty() ? -1 : ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::lock_guard lock(localMutex);
    localState = next(localState, owner, changed);
    return localState->count;
  }
  ::flock(fd, LOCK_EX);
  const State state = next(parse(readAll(fd)), owner, changed);
  const std::string text = std::to_string(state.count) + " " + state.owner + "\n";
  // Without the truncation, the tail of a longer old text would stay behind the new one.
  if (::ftruncate(fd, 0) == 0) {
    (void)!::pwrite(fd, text.data(), text.size(), 0);
  }
  ::close(fd);  // also releases the lock
  return state.count;
}

}  // namespace platform
