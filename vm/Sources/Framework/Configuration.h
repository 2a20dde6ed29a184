// Configuration objects of the virtualization layer: plain value holders for a machine's
// processors, memory, boot loader, platform and devices, the few objects made from files (EFI
// variable store, disk-image attachment, machine identifier), and validation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// An open file descriptor that is closed with the handle (unless it only borrows the descriptor).
class FileHandle {
 public:
  FileHandle(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  static std::shared_ptr<FileHandle> standardError();
  static std::shared_ptr<FileHandle> nullDevice();

  int fileDescriptor() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

class EFIVariableStore {
 public:
  // The store in the file at `path`, which is not read until the machine boots.
  static std::shared_ptr<EFIVariableStore> open(const std::string& path);
  // A new, empty store written to `path`; throws when the file cannot be made.
  static std::shared_ptr<EFIVariableStore> create(const std::string& path);

  const std::string& path() const { return path_; }

 private:
  explicit EFIVariableStore(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

struct EFIBootLoader {
  std::shared_ptr<EFIVariableStore> variableStore;
};

class GenericMachineIdentifier {
 public:
  static GenericMachineIdentifier make();
  // None when `data` is not the data form of an identifier.
  static std::optional<GenericMachineIdentifier> fromData(const std::string& data);

  const std::string& dataRepresentation() const { return data_; }

 private:
  explicit GenericMachineIdentifier(std::string data) : data_(std::move(data)) {}
  std::string data_;
};

struct GenericPlatformConfiguration {
  std::optional<GenericMachineIdentifier> machineIdentifier;
};

class DiskImageStorageDeviceAttachment {
 public:
  // Throws when the image is missing or cannot be opened as asked.
  DiskImageStorageDeviceAttachment(const std::string& path, bool readOnly);

  const std::string& path() const { return path_; }
  bool readOnly() const { return readOnly_; }

 private:
  std::string path_;
  bool readOnly_;
};

struct VirtioBlockDeviceConfiguration {
  std::shared_ptr<DiskImageStorageDeviceAttachment> attachment;
};

struct NATNetworkDeviceAttachment {};

struct VirtioNetworkDeviceConfiguration {
  NATNetworkDeviceAttachment attachment;
};

struct SharedDirectory {
  std::string path;
  bool readOnly = false;
};

// A share that shows each directory under its name at the root of the shared file system.
struct MultipleDirectoryShare {
  std::map<std::string, SharedDirectory> directories;
};

// Base of the directory-sharing device kinds.
struct DirectorySharingDeviceConfiguration {
  virtual ~DirectorySharingDeviceConfiguration() = default;
};

struct VirtioFileSystemDeviceConfiguration : DirectorySharingDeviceConfiguration {
  std::string tag;
  MultipleDirectoryShare share;
};

// Base of the socket device kinds.
struct SocketDeviceConfiguration {
  virtual ~SocketDeviceConfiguration() = default;
};

struct VirtioSocketDeviceConfiguration : SocketDeviceConfiguration {};

// A serial port attachment that writes the guest's output to a file handle; without a reading
// handle the guest gets no input.
struct FileHandleSerialPortAttachment {
  std::shared_ptr<FileHandle> fileHandleForReading;
  std::shared_ptr<FileHandle> fileHandleForWriting;
};

struct VirtioConsolePortConfiguration {
  std::string name;
  bool isConsole = false;
  FileHandleSerialPortAttachment attachment;
};

struct VirtioConsoleDeviceConfiguration {
  std::vector<VirtioConsolePortConfiguration> ports;
};

struct VirtioTraditionalMemoryBalloonDeviceConfiguration {};

struct VirtioEntropyDeviceConfiguration {};

struct VirtualMachineConfiguration {
  uint64_t cpuCount = 1;
  uint64_t memorySize = 0;
  std::optional<EFIBootLoader> bootLoader;
  std::optional<GenericPlatformConfiguration> platform;
  std::vector<VirtioBlockDeviceConfiguration> storageDevices;
  std::vector<VirtioNetworkDeviceConfiguration> networkDevices;
  std::vector<std::shared_ptr<DirectorySharingDeviceConfiguration>> directorySharingDevices;
  std::vector<std::shared_ptr<SocketDeviceConfiguration>> socketDevices;
  std::vector<VirtioConsoleDeviceConfiguration> consoleDevices;
  std::vector<VirtioTraditionalMemoryBalloonDeviceConfiguration> memoryBalloonDevices;
  std::vector<VirtioEntropyDeviceConfiguration> entropyDevices;

  // The host's limits.
  static uint64_t minimumAllowedCPUCount();
  static uint64_t maximumAllowedCPUCount();
  static uint64_t minimumAllowedMemorySize();
  static uint64_t maximumAllowedMemorySize();

  // Throws an invalid-configuration error that names the first problem found.
  void validate() const;
};

}  // namespace vz
