// The clipboard of the X11 desktop: the CLIPBOARD selection. Reading asks its owner; writing
// hands the text to a small process of ours (velto-x11-clipboard) that owns the selection and
// serves it until another client takes ownership, since the helper itself may exit at once.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "common/posix/write_all.h"
#include "helper/platform/x11/clipboard_count.h"
#include "helper/platform/x11/display.h"
#include "helper/platform/x11/selection.h"
#include "helper/platform/x11/x11_backend.h"
#include "helper/platform/x11/xlib.h"

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;

// How long an owner may take to answer a request for the text, and for its ownership time.
constexpr auto kTextAnswer = 2000ms;
constexpr auto kTimestampAnswer = 500ms;
// How long the clipboard process may take to own the selection.
constexpr auto kOwnerStart = 5000ms;

Atom clipboard(Display* display) {
  return x11::atom(display, "CLIPBOARD");
}

x11::ClipboardCount& count() {
  static x11::ClipboardCount shared(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
  return shared;
}

// The clipboard's owner as the count tells owners apart: its window and the time it took
// ownership (when it tells).
std::string ownerDescription(Display* display) {
  const Window owner = XGetSelectionOwner(display, clipboard(display));
  if (owner == None) return "none";
  std::string description = std::to_string(owner);
  const Window requestor = x11::makeRequestor(display);
  if (auto time = x11::convertSelection(display, requestor, clipboard(display),
                                        x11::atom(display, "TIMESTAMP"), kTimestampAnswer);
      time && time->format == 32 && time->bytes.size() >= sizeof(long)) {
    description +=
        "@" + std::to_string(*reinterpret_cast<const unsigned long*>(time->bytes.data()));
  }
  XDestroyWindow(display, requestor);
  return description;
}

// Reads what the clipboard process reports until it closes its output or the time is up.
std::string readReport(int fd) {
  std::string report;
  const auto deadline = std::chrono::steady_clock::now() + kOwnerStart;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return report;
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return report;
    report.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::int64_t X11Pasteboard::pasteboardChangeCount() {
  auto display = x11::openDisplay();
  return count().observe(ownerDescription(display.get()));
}

std::int64_t X11Pasteboard::pasteboardClearContents() {
  auto display = x11::openDisplay();
  XSetSelectionOwner(display.get(), clipboard(display.get()), None, CurrentTime);
  XSync(display.get(), False);
  return count().advance(ownerDescription(display.get()));
}

bool X11Pasteboard::pasteboardSetString(std::string_view text) {
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return false;
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string tool = VELTO_X11_CLIPBOARD_PATH;
  char* argv[] = {const_cast<char*>(tool.c_str()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  bool owned = false;
  if (error == 0) {
    const bool sent = posix::writeAll(input[1], text);
    ::close(input[1]);
    input[1] = -1;
    // The tool leaves a process of its own behind to serve the text and reports "ok" once
    // that one owns the selection.
    owned = sent && readReport(output[0]) == "ok\n";
    ::waitpid(pid, nullptr, 0);
  }
  if (input[1] >= 0) ::close(input[1]);
  ::close(output[0]);
  return owned;
}

std::optional<std::string> X11Pasteboard::pasteboardString() {
  auto display = x11::openDisplay();
  const Window requestor = x11::makeRequestor(display.get());
  std::optional<std::string> text;
  const Atom selection = clipboard(display.get());
  if (auto utf8 = x11::convertSelection(display.get(), requestor, selection,
                                        x11::atom(display.get(), "UTF8_STRING"), kTextAnswer);
      utf8 && utf8->format == 8) {
    text = utf8->bytes;
  } else if (auto latin1 =
                 x11::convertSelection(display.get(), requestor, selection, XA_STRING, kTextAnswer);
             latin1 && latin1->format == 8) {
    text = x11::latin1ToUtf8(latin1->bytes);
  }
  XDestroyWindow(display.get(), requestor);
  return text;
}

}  // namespace platform
