// The machine instance on QEMU: one QEMU process per start, driven through QMP from the
// machine's queue. MAPPING.md describes how each operation maps onto QEMU.
#include <arpa/inet.h>
#include <linux/vm_sockets.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "common/posix/write_all.h"
#include "vm/Sources/Framework/Backends.h"
#include "vm/Sources/Framework/Qemu/PrivateFolder.h"
#include "vm/Sources/Framework/Qemu/QemuAccelerator.h"
#include "vm/Sources/Framework/Qemu/QemuCommandLine.h"
#include "vm/Sources/Framework/Qemu/QemuHost.h"
#include "vm/Sources/Framework/Qemu/QemuLauncher.h"
#include "vm/Sources/Framework/Qemu/QemuState.h"
#include "vm/Sources/Framework/Qemu/QmpClient.h"
#include "vm/Sources/Framework/Qemu/SharedFolders.h"
#include "vm/Sources/Framework/QueuedMachine.h"
#include "vm/Sources/Framework/VirtualMachine.h"

namespace vz::qemu {
namespace {

Error failure(const std::string& description) {
  return Error(kErrorDomain, kErrorInternal, description);
}

// How often a starting machine looks whether its firmware has read a disk yet.
constexpr std::chrono::milliseconds kFirmwarePollInterval{20};

// The run status with which QEMU stops a guest that its accelerator cannot run.
constexpr std::string_view kAcceleratorFailedStatus = "internal-error";

std::string upperName(Accelerator accelerator) {
  std::string name = acceleratorName(accelerator);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string firstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Each running machine of this process gets its own guest address for host vsock devices.
uint32_t nextGuestCid() {
  static std::atomic<uint32_t> counter{0};
  const auto pid = static_cast<uint32_t>(::getpid());
  return ((pid << 8) | (counter++ & 0xff)) + 3;  // 0 to 2 are reserved
}

// Process descriptors through syscall(): the C library's <sys/pidfd.h> declares its wrappers
// without C linkage for C++.
int openProcessDescriptor(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void killQemu(const FileHandle& process) {
  ::syscall(SYS_pidfd_send_signal, process.fileDescriptor(), SIGKILL, nullptr, 0);
}

class QemuFileSystemDevice : public VirtioFileSystemDevice {
 public:
  QemuFileSystemDevice(std::string tag, MultipleDirectoryShare share)
      : tag_(std::move(tag)), share_(std::move(share)) {}
  const std::string& tag() const override { return tag_; }

  // The running QEMU sees the new folders at once: changed names are bound again inside its
  // mount namespace.
  void setShare(MultipleDirectoryShare share) override {
    std::lock_guard lock(mutex_);
    MultipleDirectoryShare changed;
    for (const auto& [name, directory] : share.directories) {
      const auto old = share_.directories.find(name);
      if (old == share_.directories.end() || old->second.path != directory.path ||
          old->second.readOnly != directory.readOnly) {
        changed.directories[name] = directory;
      }
    }
    share_ = std::move(share);
    if (process_ && !changed.directories.empty()) {
      mountInNamespaceOf(process_->fileDescriptor(), namespaces_, stagingBinds(staging_, changed));
    }
  }

  // The binds a new QEMU makes before it runs.
  std::vector<Bind> prepare(const std::string& staging, const NamespacePlan& namespaces) {
    std::lock_guard lock(mutex_);
    staging_ = staging;
    namespaces_ = namespaces;
    return stagingBinds(staging_, share_);
  }

  void attach(std::shared_ptr<FileHandle> process) {
    std::lock_guard lock(mutex_);
    process_ = std::move(process);
  }

 private:
  const std::string tag_;
  std::mutex mutex_;
  MultipleDirectoryShare share_;
  std::string staging_;
  NamespacePlan namespaces_;
  std::shared_ptr<FileHandle> process_;  // QEMU's process descriptor while it runs
};

class QemuMachine;

class QemuSocketDevice : public VirtioSocketDevice {
 public:
  explicit QemuSocketDevice(std::weak_ptr<QemuMachine> machine) : machine_(std::move(machine)) {}
  void connect(uint32_t port, ConnectionCompletion completion) override;

 private:
  std::weak_ptr<QemuMachine> machine_;
};

class QemuMachine : public QueuedMachine, public std::enable_shared_from_this<QemuMachine> {
 public:
  QemuMachine(const VirtualMachineConfiguration& configuration,
              std::shared_ptr<DispatchQueue> queue)
      : QueuedMachine(std::move(queue)), configuration_(configuration) {
    for (const auto& device : configuration.directorySharingDevices) {
      if (auto fs = std::dynamic_pointer_cast<VirtioFileSystemDeviceConfiguration>(device)) {
        fileSystems_.push_back(std::make_shared<QemuFileSystemDevice>(fs->tag, fs->share));
      }
    }
  }

  // The process ends with its machine.
  ~QemuMachine() override {
    if (process_) killQemu(*process_);
  }

  void addSocketDevices() {
    for (const auto& device : configuration_.socketDevices) {
      if (std::dynamic_pointer_cast<VirtioSocketDeviceConfiguration>(device)) {
        sockets_.push_back(std::make_shared<QemuSocketDevice>(weak_from_this()));
      }
    }
  }

  // Completes once the guest runs under an accelerator (awaitFirmware), or fails when it cannot
  // run under any of those this host offers.
  void start(Completion completion) override {
    if (state_ != VirtualMachineState::stopped) {
      complete(std::move(completion), cannotStartError());
      return;
    }
    state_ = VirtualMachineState::starting;
    pendingStart_ = std::move(completion);
    accelerators_ = acceleratorsToTry(probeHost());
    acceleratorFailures_.clear();
    launchAttempt();
  }

  void requestStop() override {
    if (state_ != VirtualMachineState::running || !qmp_) {
      throw Error(kErrorDomain, kErrorInvalidVirtualMachineStateTransition,
                  "The virtual machine cannot be asked to stop in its current state.");
    }
    qmp_->execute("system_powerdown");
  }

  void stop(Completion completion) override {
    if (state_ == VirtualMachineState::stopped) {
      complete(std::move(completion), alreadyStoppedError());
      return;
    }
    if (!process_) {
      state_ = VirtualMachineState::stopped;
      complete(std::move(completion), std::nullopt);
      return;
    }
    // The completion runs once the process is gone (processEnded).
    pendingStops_.push_back(std::move(completion));
    killQemu(*process_);
  }

  std::vector<std::shared_ptr<SocketDevice>> socketDevices() const override {
    return {sockets_.begin(), sockets_.end()};
  }

  std::vector<std::shared_ptr<DirectorySharingDevice>> directorySharingDevices() const override {
    return {fileSystems_.begin(), fileSystems_.end()};
  }

  // Runs on the queue, from the socket device.
  void connect(uint32_t port, ConnectionCompletion completion) {
    std::shared_ptr<VirtioSocketConnection> connection;
    std::optional<Error> error;
    try {
      if (state_ != VirtualMachineState::running) throw notRunningError();
      const int fd = guestCid_ ? connectVsock(port) : connectThroughForward(port);
      connection = std::make_shared<VirtioSocketConnection>(fd);
    } catch (const Error& e) {
      error = e;
    }
    queue_->async([completion = std::move(completion), connection = std::move(connection),
                   error = std::move(error)] { completion(connection, error); });
  }

 private:
  // Runs QEMU under the first accelerator left to try.
  void launchAttempt() {
    try {
      launchQemu(accelerators_.front());
    } catch (const Error& error) {
      abandonRun();
      failRun(error);
      return;
    }
    awaitFirmware(run_);
  }

  void launchQemu(Accelerator accelerator) {
    const Host host = probeHost();
    if (host.emulator.empty()) {
      throw failure(
          "QEMU was not found: no qemu-system emulator for this host on PATH (Debian package "
          "qemu-system-x86).");
    }
    if (!host.firmwareFound) {
      throw failure("The EFI firmware was not found: " + host.firmwareCode +
                    " (Debian package ovmf).");
    }
    folder_ = std::make_shared<PrivateFolder>();
    const int run = ++run_;

    LaunchRequest request;
    request.errorLog = folder_->path() + "/qemu.log";
    request.namespaces = namespacePlan();
    MachineFiles files;
    int monitor = -1;
    const int listener = listenForMonitor(folder_->path() + "/qmp.sock", monitor);
    request.descriptors.push_back(listener);
    files.monitorDescriptor = 3;
    for (const auto& console : configuration_.consoleDevices) {
      for (const auto& port : console.ports) {
        const auto& writer = port.attachment.fileHandleForWriting;
        if (writer && writer->fileDescriptor() >= 0) {
          files.consoleDescriptors.push_back(3 + static_cast<int>(request.descriptors.size()));
          request.descriptors.push_back(writer->fileDescriptor());
        } else {
          files.consoleDescriptors.push_back(-1);
        }
      }
    }
    for (size_t i = 0; i < fileSystems_.size(); ++i) {
      const std::string staging = folder_->makeFolder("vmfs" + std::to_string(i));
      files.stagingFolders.push_back(staging);
      auto binds = fileSystems_[i]->prepare(staging, request.namespaces);
      request.binds.insert(request.binds.end(), binds.begin(), binds.end());
    }
    if (host.vhostVsock && !configuration_.socketDevices.empty()) files.guestCid = nextGuestCid();
    request.arguments = commandLine(configuration_, host, accelerator, files);

    pid_t pid;
    try {
      pid = launch(request);
    } catch (...) {
      ::close(listener);
      ::close(monitor);
      throw;
    }
    ::close(listener);
    // QEMU is not reaped before its reader thread sees it end, so the descriptor names it.
    const int pidfd = openProcessDescriptor(pid);
    if (pidfd < 0) {
      const int err = errno;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(monitor);
      throw posixError(err, "Cannot watch QEMU: ");
    }
    process_ = std::make_shared<FileHandle>(pidfd, true);
    errorLog_ = request.errorLog;
    guestCid_ = files.guestCid;
    for (const auto& fs : fileSystems_) fs->attach(process_);

    std::weak_ptr<QemuMachine> weak = weak_from_this();
    auto queue = queue_;
    qmp_ = std::make_unique<QmpClient>(
        monitor, pid, request.errorLog,
        [weak, queue, run](const std::string& event, const boost::json::object& data) {
          queue->async([weak, run, event, data] {
            if (auto self = weak.lock(); self && self->run_ == run) self->onEvent(event, data);
          });
        },
        // The folder lives until QEMU has gone, even when the machine is released first.
        [weak, queue, run, folder = folder_](int status, const std::string& messages) mutable {
          // QEMU has been reaped: nothing needs the folder any more.
          folder.reset();
          queue->async([weak, run, status, messages] {
            if (auto self = weak.lock(); self && self->run_ == run) {
              self->processEnded(status, messages);
            }
          });
        });
    try {
      qmp_->execute("qmp_capabilities");
      qmp_->execute("cont");
    } catch (const Error& error) {
      killQemu(*process_);
      // QEMU's own words about what it refused, when it wrote any.
      const std::string messages = QmpClient::tailOfLog(request.errorLog);
      throw failure(messages.empty() ? error.description() : messages);
    }
  }

  // A Unix socket in the private folder on which QEMU takes its monitor connection; `client`
  // receives this side's end, already connected (it waits in the backlog until QEMU runs).
  static int listenForMonitor(const std::string& path, int& client) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
      throw failure("The path of QEMU's monitor socket is too long: " + path);
    }
    path.copy(address.sun_path, path.size());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto* name = reinterpret_cast<const sockaddr*>(&address);
    if (listener < 0 || client < 0 || ::bind(listener, name, sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::connect(client, name, sizeof address) != 0) {
      const int err = errno;
      if (listener >= 0) ::close(listener);
      if (client >= 0) ::close(client);
      throw posixError(err, "Cannot make QEMU's monitor socket: ");
    }
    return listener;
  }

  // Each look reads QEMU's run status, which tells when the accelerator cannot run the guest.
  // Hardware acceleration fails on some hosts within the firmware's first instructions: under
  // KVM the guest runs once its firmware has read one of its disks (a fraction of a second where
  // KVM works). TCG emulates the processor and does not fail so: the first look decides.
  void awaitFirmware(int run) {
    if (run != run_ || state_ != VirtualMachineState::starting) return;
    try {
      if (const std::string status = runStatus(); status == kAcceleratorFailedStatus) {
        acceleratorFailed(status);
        return;
      }
      if (accelerators_.front() == Accelerator::tcg || firmwareReadADisk()) {
        state_ = VirtualMachineState::running;
        if (pendingStart_) complete(std::exchange(pendingStart_, nullptr), std::nullopt);
        return;
      }
    } catch (const Error&) {
      return;  // QEMU is going away; processEnded reports it
    }
    queue_->asyncAfter(kFirmwarePollInterval, [weak = weak_from_this(), run] {
      if (auto self = weak.lock()) self->awaitFirmware(run);
    });
  }

  // QEMU's run status ("running", "internal-error", ...).
  std::string runStatus() {
    if (failureForced(accelerators_.front())) return std::string(kAcceleratorFailedStatus);
    const auto reply = qmp_->execute("query-status");
    const auto* status = reply.is_object() ? reply.get_object().if_contains("status") : nullptr;
    return status && status->is_string() ? std::string(status->get_string()) : "";
  }

  bool firmwareReadADisk() {
    if (configuration_.storageDevices.empty()) return true;
    const auto stats = qmp_->execute("query-blockstats");
    if (!stats.is_array()) return false;
    for (const auto& entry : stats.get_array()) {
      const auto* device = entry.is_object() ? entry.get_object().if_contains("device") : nullptr;
      if (!device || !device->is_string() || !device->get_string().starts_with(kDiskIdPrefix)) {
        continue;
      }
      const auto* counters = entry.get_object().if_contains("stats");
      const auto* reads = counters && counters->is_object()
                              ? counters->get_object().if_contains("rd_operations")
                              : nullptr;
      if (reads && reads->is_int64() && reads->get_int64() > 0) return true;
    }
    return false;
  }

  // QEMU stopped the guest because its accelerator cannot run it: the machine starts again under
  // the next accelerator, and the run fails when none is left.
  void acceleratorFailed(const std::string& status) {
    if (!pendingStops_.empty()) return;  // the stop's kill ends this run
    const Accelerator failed = accelerators_.front();
    const std::string qemuSays = firstLineOf(errorLog_);
    const std::string reason = "QEMU stopped the guest with run status \"" + status + "\"" +
                               (qemuSays.empty() ? "" : " (" + qemuSays + ")");
    acceleratorFailures_.push_back(std::string(acceleratorName(failed)) + ": " + reason);
    if (failed == Accelerator::kvm) rememberKvmFails();
    killQemu(*process_);
    abandonRun();
    accelerators_.erase(accelerators_.begin());
    if (accelerators_.empty()) {
      std::string description = "The guest cannot run under any accelerator tried: ";
      for (size_t i = 0; i < acceleratorFailures_.size(); ++i) {
        description += (i ? "; " : "") + acceleratorFailures_[i];
      }
      failRun(failure(description + "."));
      return;
    }
    state_ = VirtualMachineState::starting;
    noteOnConsoles("guestvm: " + upperName(failed) + " cannot run this guest here: " + reason +
                   ". Starting the machine again under " + upperName(accelerators_.front()) +
                   ", as every later start of this process will.\n");
    launchAttempt();
  }

  // A line of the library's own in each console log, between two QEMU runs.
  void noteOnConsoles(const std::string& line) {
    for (const auto& console : configuration_.consoleDevices) {
      for (const auto& port : console.ports) {
        const auto& writer = port.attachment.fileHandleForWriting;
        if (!writer || writer->fileDescriptor() < 0) continue;
        ::lseek(writer->fileDescriptor(), 0, SEEK_END);  // after what QEMU appended
        posix::writeAll(writer->fileDescriptor(), line);
      }
    }
  }

  // The run ended in an error: the pending start fails with it, or the delegate hears of it.
  void failRun(const Error& error) {
    state_ = VirtualMachineState::error;
    if (pendingStart_) {
      complete(std::exchange(pendingStart_, nullptr), error);
    } else if (auto delegate = delegate_.lock()) {
      delegate->virtualMachineDidStopWithError(*this, error);
    }
  }

  // Forgets the current process: later reports about it are ignored.
  void abandonRun() {
    ++run_;
    qmp_.reset();
    process_.reset();
    folder_.reset();
    guestCid_.reset();
    for (const auto& fs : fileSystems_) fs->attach(nullptr);
  }

  void onEvent(const std::string& event, const boost::json::object& data) {
    if (event == "SHUTDOWN") {
      const auto* guest = data.if_contains("guest");
      guestShutdown_ = guest && guest->is_bool() && guest->get_bool();
      state_ = VirtualMachineState::stopping;
    } else if ((event == "STOP" || event == "RESUME") && qmp_ &&
               state_ != VirtualMachineState::stopping) {
      try {
        const std::string status = runStatus();
        if (status == kAcceleratorFailedStatus) {
          acceleratorFailed(status);
        } else if (state_ != VirtualMachineState::starting && !status.empty()) {
          state_ = stateOfStatus(status);
        }
      } catch (const Error&) {
        // QEMU is going away; its end is reported by processEnded.
      }
    }
  }

  void processEnded(int status, const std::string& messages) {
    abandonRun();
    auto stops = std::move(pendingStops_);
    pendingStops_.clear();
    auto delegate = delegate_.lock();
    if (!stops.empty()) {
      state_ = VirtualMachineState::stopped;
      for (auto& completion : stops) completion(std::nullopt);
    } else if (guestShutdown_) {
      state_ = VirtualMachineState::stopped;
      if (delegate && !pendingStart_) delegate->guestDidStop(*this);
    } else {
      std::string description =
          WIFSIGNALED(status) ? "QEMU was killed by signal " + std::to_string(WTERMSIG(status))
                              : "QEMU exited with status " + std::to_string(WEXITSTATUS(status));
      description += messages.empty() ? "." : ": " + messages;
      failRun(failure(description));
    }
    if (pendingStart_) {
      complete(std::exchange(pendingStart_, nullptr),
               failure("The virtual machine stopped before it had started."));
    }
    guestShutdown_ = false;
  }

  int connectVsock(uint32_t port) {
    const int fd = ::socket(AF_VSOCK, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw posixError(errno, "");
    sockaddr_vm address{};
    address.svm_family = AF_VSOCK;
    address.svm_cid = *guestCid_;
    address.svm_port = port;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const int err = errno;
      ::close(fd);
      throw posixError(err, "");
    }
    return fd;
  }

  // Without host vsock: a TCP stream to the same port of the guest through the NAT network,
  // over a loopback forward that exists only while the connection is made.
  int connectThroughForward(uint32_t port) {
    if (port == 0 || port > 65535) {
      throw failure("Guest port " + std::to_string(port) +
                    " cannot be reached on this host: without a host vsock device "
                    "(/dev/vhost-vsock) the guest's ports 1 to 65535 are reached over its "
                    "network.");
    }
    const uint16_t hostPort = freeLoopbackPort();
    const std::string rule = "tcp:127.0.0.1:" + std::to_string(hostPort);
    monitorCommand("hostfwd_add " + std::string(kNetworkId) + " " + rule +
                   "-:" + std::to_string(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(hostPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int err = errno;
    const Forwarded outcome =
        connected ? awaitForwardedConnection(hostPort, fd) : Forwarded::undecided;
    try {
      monitorCommand("hostfwd_remove " + std::string(kNetworkId) + " " + rule);
    } catch (const Error&) {
      // The connection, if made, does not depend on the forward any more.
    }
    if (!connected || outcome != Forwarded::accepted) {
      if (fd >= 0) ::close(fd);
      // A guest port nobody listens on resets the connection, as over vsock; a guest that does
      // not answer at all (still booting) times it out, and its stream would never carry bytes.
      throw posixError(!connected                      ? err
                       : outcome == Forwarded::refused ? ECONNRESET
                                                       : ETIMEDOUT,
                       "");
    }
    return fd;
  }

  static uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!bound) throw posixError(err, "");
    return ntohs(address.sin_port);
  }

  enum class Forwarded { accepted, refused, undecided };

  // QEMU takes a connection out of the forward's backlog on its own schedule (removing the
  // forward before then would reset it) and then connects to the guest. Its socket list shows
  // the connection on the same host port, in a TCP state of its own, until the guest either
  // accepts (the state moves past SYN_SENT) or refuses (the connection goes away). A busy host
  // can see the whole exchange end before its first look at the list; the host end of the
  // stream, closed by QEMU, tells that refusal apart from a connection not taken yet.
  Forwarded awaitForwardedConnection(uint16_t hostPort, int fd) {
    const std::string port = " " + std::to_string(hostPort) + " ";
    bool taken = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<std::string> state;
      std::istringstream sockets(monitorOutput("info usernet"));
      for (std::string line; std::getline(sockets, line);) {
        const size_t open = line.find("TCP[");
        const size_t close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos &&
            line.find(port) != std::string::npos && line.find("127.0.0.1") != std::string::npos) {
          std::string name = line.substr(open + 4, close - open - 4);
          if (name != "HOST_FORWARD") state = std::move(name);
        }
      }
      if (state) {
        taken = true;
        if (*state != "SYN_SENT" && *state != "SYN_RCVD") return Forwarded::accepted;
      } else {
        // Gone or not there yet: refused once QEMU closed its end, unless the guest answered
        // and closed at once.
        char byte;
        const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) return Forwarded::accepted;
        const bool open = peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (taken || !open) return Forwarded::refused;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Forwarded::undecided;
  }

  // The text that a command of QEMU's human monitor printed.
  std::string monitorOutput(const std::string& line) {
    if (!qmp_) throw notRunningError();
    const auto output = qmp_->execute("human-monitor-command", {{"command-line", line}});
    std::string text = output.is_string() ? std::string(output.get_string()) : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  // A command of QEMU's human monitor, which reports failures as text.
  void monitorCommand(const std::string& line) {
    if (std::string text = monitorOutput(line); !text.empty()) throw failure(text);
  }

  const VirtualMachineConfiguration configuration_;
  std::vector<std::shared_ptr<QemuFileSystemDevice>> fileSystems_;
  std::vector<std::shared_ptr<QemuSocketDevice>> sockets_;
  // The current QEMU: changed only on the queue.
  int run_ = 0;
  std::shared_ptr<FileHandle> process_;  // QEMU's process descriptor (pidfd)
  std::shared_ptr<PrivateFolder> folder_;
  std::unique_ptr<QmpClient> qmp_;
  std::string errorLog_;  // QEMU's error output
  std::optional<uint32_t> guestCid_;
  bool guestShutdown_ = false;
  std::vector<Completion> pendingStops_;
  // The start in progress: the accelerators still to try, the current one first, and why the
  // earlier ones could not run the guest.
  Completion pendingStart_;
  std::vector<Accelerator> accelerators_;
  std::vector<std::string> acceleratorFailures_;
};

void QemuSocketDevice::connect(uint32_t port, ConnectionCompletion completion) {
  if (auto machine = machine_.lock()) {
    machine->connect(port, std::move(completion));
  } else {
    completion(nullptr, notRunningError());
  }
}

}  // namespace

std::shared_ptr<VirtualMachine> makeMachine(const VirtualMachineConfiguration& configuration,
                                            std::shared_ptr<DispatchQueue> queue) {
  auto machine = std::make_shared<QemuMachine>(configuration, std::move(queue));
  machine->addSocketDevices();
  return machine;
}

}  // namespace vz::qemu
