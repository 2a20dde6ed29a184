/*
 * Forks QEMU on a dedicated thread and prepares the child before exec. launch does everything that
 * may allocate or throw in the parent, then waits while the launcher thread forks. The child
 * enters its mount namespace, makes the binds, arranges its descriptors and executes the emulator.
 * After the fork the parent learns of trouble only through the child's exit status and log.
 */
#include "vm/Sources/Framework/Qemu/QemuLauncher.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "vm/Sources/Framework/DispatchQueue.h"
#include "vm/Sources/Framework/Error.h"

namespace vz::qemu {
namespace {

// Where the descriptors wait before they move to 3, 4, ...: above any they could collide with.
constexpr int kParkingDescriptor = 100;

// Never destroyed: its thread must outlive every QEMU it forks.
DispatchQueue& launcherQueue() {
  static DispatchQueue* queue = new DispatchQueue("guestvm.qemu.launcher");
  return *queue;
}

void writeText(int fd, const char* text) {
  [[maybe_unused]] const ssize_t n = ::write(fd, text, std::strlen(text));
}

// The child's side, between fork and exec: system calls only.
[[noreturn]] void becomeQemu(const LaunchRequest& request, char* const argv[], int errorLog,
                             int null, pid_t parent) {
  // Once this is set the remaining steps are skipped, so the log names the first failure.
  const char* failure = nullptr;
  int err = 0;
  if ((err = enterPrivateMounts(request.namespaces)) != 0) {
    failure = "guestvm: cannot make QEMU's private mount namespace: ";
  }
  for (size_t i = 0; !failure && i < request.binds.size(); ++i) {
    if ((err = mountBind(request.binds[i])) != 0) failure = "guestvm: cannot share a folder: ";
  }
  std::vector<int>::size_type count = request.descriptors.size();
  for (size_t i = 0; !failure && i < count; ++i) {
    // F_DUPFD picks the lowest free number from the one asked, so a different result means the
    // place was taken.
    if (::fcntl(request.descriptors[i], F_DUPFD_CLOEXEC, kParkingDescriptor + i) !=
        static_cast<int>(kParkingDescriptor + i)) {
      err = errno;
      failure = "guestvm: cannot hand a descriptor to QEMU: ";
    }
  }
  for (size_t i = 0; !failure && i < count; ++i) {
    // With descriptors {5, 3}, copying 5 straight onto 3 would destroy the second one; both are
    // parked at 100 and 101 first. Copies made by dup2 lack the close-on-exec flag and so survive
    // exec.
    if (::dup2(static_cast<int>(kParkingDescriptor + i), static_cast<int>(3 + i)) < 0) {
      err = errno;
      failure = "guestvm: cannot hand a descriptor to QEMU: ";
    }
  }
  if (!failure) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(errorLog, STDERR_FILENO);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the signal was armed would never trigger it; a changed parent id
    // reveals that case.
    if (::getppid() != parent) ::_exit(127);
    ::execv(argv[0], argv);
    err = errno;
    failure = "guestvm: cannot run QEMU: ";
  }
  writeText(errorLog, failure);
  writeText(errorLog, std::strerror(err));
  writeText(errorLog, "\n");
  ::_exit(127);
}

}  // namespace

pid_t launch(const LaunchRequest& request) {
  // Built before the fork because the child must not allocate: another thread may have held the
  // heap's lock. The pointers borrow the request's strings.
  std::vector<char*> argv;
  for (const std::string& argument : request.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const int errorLog =
      ::open(request.errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (errorLog < 0) throw posixError(errno, "Cannot create QEMU's log " + request.errorLog + ": ");
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = -1;
  int err = 0;
  launcherQueue().sync([&] {
    const pid_t parent = ::getpid();
    pid = ::fork();
    // errno belongs to the thread, so it is saved on the launcher's thread for the caller to
    // report.
    err = errno;
    if (pid == 0) becomeQemu(request, argv.data(), errorLog, null, parent);
  });
  ::close(errorLog);
  if (null >= 0) ::close(null);
  if (pid < 0) throw posixError(err, "Cannot start QEMU: ");
  return pid;
}

}  // namespace vz::qemu
