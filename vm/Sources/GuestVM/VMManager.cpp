// Construction of a machine: the configuration and the files a first boot needs.
#include "vm/Sources/GuestVM/VMManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "common/posix/write_all.h"

namespace guestvm {
namespace {

constexpr off_t kSessionDataSize = 10 * (off_t{1} << 30);  // 10,737,418,240 bytes

// Any failure of stat counts as absent, so a path that cannot be examined is treated like a
// missing file.
bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Opens without O_TRUNC, so an existing file keeps its contents. Failure is not reported here; the
// callers' own open that follows meets it.
void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

// A sparse image of kSessionDataSize bytes, for the guest to format.
void createSessionData(const std::string& path) {
  touch(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw vz::posixError(errno, "cannot open the session-data image " + path + ": ");
  // Growing the empty file this way writes no data: the length is set and the unwritten range
  // reads as zeros.
  if (::ftruncate(fd, kSessionDataSize) != 0) {
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw vz::posixError(err, "cannot size the session-data image " + path + ": ");
  }
  ::close(fd);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is normal; only a real read error discards the bytes. An empty
  // file yields an empty string, not none.
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Writes through a temporary file and a rename, so a failed write never leaves half an
// identifier behind.
void replaceFile(const std::string& path, const std::string& bytes) {
  // The temporary sits in the same directory as the target, so the rename stays within one file
  // system. O_TRUNC clears whatever an earlier attempt left there.
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw vz::posixError(errno, "cannot write the machine identifier " + path + ": ");
  const bool written = posix::writeAll(fd, bytes);
  const int err = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // A failed write is reported with the errno saved before close, a failed rename with the
    // current one, read before unlink can change it.
    const int failure = written ? errno : err;
    ::unlink(temporary.c_str());
    throw vz::posixError(failure, "cannot write the machine identifier " + path + ": ");
  }
}

// Reuses the stored identifier so that the machine keeps its identity each time it is built from
// the same file. A missing, unreadable or unrecognised file leads to a new identifier, which is
// stored before it is used; if storing fails, construction fails too.
vz::GenericMachineIdentifier machineIdentifier(const std::string& path) {
  if (auto bytes = readFile(path)) {
    if (auto identifier = vz::GenericMachineIdentifier::fromData(*bytes)) return *identifier;
  }
  auto identifier = vz::GenericMachineIdentifier::make();
  replaceFile(path, identifier.dataRepresentation());
  return identifier;
}

// Only the writing side is attached: what the guest sends goes to the output, and no source of
// input is set.
vz::VirtioConsolePortConfiguration consolePort(std::string name, bool isConsole,
                                               std::shared_ptr<vz::FileHandle> output) {
  vz::VirtioConsolePortConfiguration port;
  port.name = std::move(name);
  port.isConsole = isConsole;
  port.attachment.fileHandleForWriting = std::move(output);
  return port;
}

}  // namespace

std::shared_ptr<vz::FileHandle> appendHandle(const std::optional<std::string>& path) {
  if (!path || path->empty()) return nullptr;
  if (!exists(*path)) touch(*path);
  // The position is moved to the end once, after opening, so earlier log contents are kept and new
  // output follows them.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  ::lseek(fd, 0, SEEK_END);
  return std::make_shared<vz::FileHandle>(fd, true);
}

// The handle and options are set before the body runs, as buildConfiguration reads the options. A
// throw there means no manager comes into being.
VMManager::VMManager(uint64_t handle, VMOptions opts) : handle_(handle), opts_(std::move(opts)) {
  buildConfiguration();
}

void VMManager::buildConfiguration() {
  auto& config = configuration_;
  const auto hostCPUs = static_cast<int64_t>(::sysconf(_SC_NPROCESSORS_ONLN));
  // The request is capped at the online processors and raised to at least 1: on a host with 8, a
  // request for 12 gives 8, and 0 or a negative number gives 1. A sysconf failure (-1) also ends
  // up as 1.
  const int64_t cpus = std::min(hostCPUs, opts_.cpus);
  config.cpuCount = cpus > 1 ? static_cast<uint64_t>(cpus) : 1;
  // Gigabytes to bytes, so 4 becomes 4,294,967,296. The shift cannot overflow because decoding
  // limits memoryGB to kMaxMemoryGB.
  config.memorySize = static_cast<uint64_t>(opts_.memoryGB) << 30;

  config.bootLoader =
      vz::EFIBootLoader{exists(opts_.efiVars) ? vz::EFIVariableStore::open(opts_.efiVars)
                                              : vz::EFIVariableStore::create(opts_.efiVars)};

  auto root = std::make_shared<vz::DiskImageStorageDeviceAttachment>(opts_.rootfsImg, false);
  // Only a missing image is created; an existing one is attached with the data it holds.
  if (!exists(opts_.sessiondataImg)) createSessionData(opts_.sessiondataImg);
  auto sessionData =
      std::make_shared<vz::DiskImageStorageDeviceAttachment>(opts_.sessiondataImg, false);
  config.storageDevices = {{root}, {sessionData}};

  config.networkDevices = {vz::VirtioNetworkDeviceConfiguration{}};

  // When two shares have the same tag, the later one replaces the earlier. The map is kept as a
  // member because mountDirectory adds to it and hands the whole map to the running device.
  for (const FSShare& share : opts_.fsShares) {
    sharedDirs_[share.tag] = vz::SharedDirectory{share.hostPath, share.readOnly};
  }
  auto fileSystem = std::make_shared<vz::VirtioFileSystemDeviceConfiguration>();
  fileSystem->tag = kFSTag;
  fileSystem->share = vz::MultipleDirectoryShare{sharedDirs_};
  config.directorySharingDevices = {fileSystem};

  config.socketDevices = {std::make_shared<vz::VirtioSocketDeviceConfiguration>()};

  auto serviceLog = appendHandle(opts_.consoleLogPath);
  auto kernelLog = appendHandle(opts_.kernelConsoleLogPath);
  vz::VirtioConsoleDeviceConfiguration console;
  // Without a usable log file the service output goes to standard error, while the kernel output
  // below is dropped.
  console.ports.push_back(consolePort("velto-daemon", false,
                                      serviceLog ? serviceLog : vz::FileHandle::standardError()));
  console.ports.push_back(
      consolePort("velto-kernel", true, kernelLog ? kernelLog : vz::FileHandle::nullDevice()));
  config.consoleDevices = {std::move(console)};

  config.memoryBalloonDevices = {vz::VirtioTraditionalMemoryBalloonDeviceConfiguration{}};
  config.entropyDevices = {vz::VirtioEntropyDeviceConfiguration{}};

  config.platform = vz::GenericPlatformConfiguration{machineIdentifier(opts_.machineIdentifier)};

  // Comes last, since it judges the finished configuration; start() later makes every machine
  // instance from it.
  config.validate();
}

}  // namespace guestvm
