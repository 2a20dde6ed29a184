/*
 * Makes host folders appear under a staging directory through bind mounts in a private mount
 * namespace. stagingBinds turns a share into source and target pairs, enterPrivateMounts moves the
 * calling process into the namespace, and mountBind puts one folder in place. mountInNamespaceOf
 * does the mounting for a process that already has its namespace, and needs a plan with the same
 * user namespace choice.
 */
#include "vm/Sources/Framework/Qemu/SharedFolders.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vz::qemu {
namespace {

// The name becomes one directory below staging; a slash or ".." would put the target somewhere
// else.
bool isSingleComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int writeFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int err = errno;
  ::close(fd);
  return n == static_cast<ssize_t>(text.size()) ? 0 : err;
}

}  // namespace

std::vector<Bind> stagingBinds(const std::string& staging, const MultipleDirectoryShare& share) {
  std::vector<Bind> binds;
  for (const auto& [name, directory] : share.directories) {
    if (!isSingleComponent(name)) continue;
    Bind bind{directory.path, staging + "/" + name, directory.readOnly};
    ::mkdir(bind.target.c_str(), 0700);
    binds.push_back(std::move(bind));
  }
  return binds;
}

NamespacePlan namespacePlan() {
  NamespacePlan plan;
  // Mounting takes a privilege that an ordinary user gets only inside a user namespace of its own.
  plan.userNamespace = ::geteuid() != 0;
  // For user 1000 this is "1000 1000 1": a single id, mapped to itself.
  plan.uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
  plan.gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
  return plan;
}

int enterPrivateMounts(const NamespacePlan& plan) {
  if (::unshare(CLONE_NEWNS | (plan.userNamespace ? CLONE_NEWUSER : 0)) != 0) return errno;
  if (plan.userNamespace) {
    // The same identity inside, so QEMU's files keep their owner.
    if (int err = writeFile("/proc/self/setgroups", "deny\n")) return err;
    if (int err = writeFile("/proc/self/uid_map", plan.uidMap)) return err;
    // Without privileges the kernel refuses this map until setgroups has been denied, so that
    // write comes first.
    if (int err = writeFile("/proc/self/gid_map", plan.gidMap)) return err;
  }
  // Nothing mounted here reaches the host's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  return 0;
}

int mountBind(const Bind& bind) {
  // Unmounting a target that shows no share fails harmlessly.
  ::umount2(bind.target.c_str(), MNT_DETACH);
  if (::mount(bind.source.c_str(), bind.target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return errno;
  }
  if (!bind.readOnly) return 0;
  // Read-only down to every mount under the folder.
  struct mount_attr attributes = {};
  attributes.attr_set = MOUNT_ATTR_RDONLY;
  // Creating a bind mount ignores a read-only flag, so it is set in this second step. If that
  // fails, the mount is taken off again instead of staying writable.
  if (::mount_setattr(AT_FDCWD, bind.target.c_str(), AT_RECURSIVE, &attributes,
                      sizeof attributes) != 0) {
    const int err = errno;
    ::umount2(bind.target.c_str(), MNT_DETACH);
    return err;
  }
  return 0;
}

bool mountInNamespaceOf(int pidfd, const NamespacePlan& plan, const std::vector<Bind>& binds) {
  const int namespaces = CLONE_NEWNS | (plan.userNamespace ? CLONE_NEWUSER : 0);
  // A process with several threads cannot join a user namespace; the forked child has one thread,
  // and the parent's own namespaces stay as they are.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Through the process descriptor: both namespaces at once, and never another process's.
    if (::setns(pidfd, namespaces) != 0) ::_exit(1);
    int failed = 0;
    // One failure does not stop the rest: if the second of three binds fails, the third is still
    // tried and the result is false.
    for (const Bind& bind : binds) failed |= mountBind(bind) != 0;
    ::_exit(failed);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vz::qemu
