/*
 * Translates a machine configuration into QEMU's argument list, walking the devices kind by kind.
 * Host resources arrive ready-made in the machine files: descriptors are passed by number and must
 * be open under the same numbers in the QEMU process. Back ends and devices are tied together by
 * generated ids, which have to be unique within a run.
 */
#include "vm/Sources/Framework/Qemu/QemuCommandLine.h"

#include <string_view>

namespace vz::qemu {
namespace {

// QEMU option values separate their fields with commas; a comma inside a value is doubled.
std::string escaped(std::string_view value) {
  // "a,b" becomes "a,,b"; undoubled, QEMU would read "b" as the next option field.
  std::string text;
  for (const char c : value) {
    text.push_back(c);
    if (c == ',') text.push_back(',');
  }
  return text;
}

std::string descriptorPath(int fd) {
  return "/dev/fd/" + std::to_string(fd);
}

}  // namespace

// Formats the last 16 bytes of the identifier's data; anything before them is ignored. The data
// must hold at least 16 bytes, otherwise the start offset wraps around and substr throws.
std::string uuidText(const GenericMachineIdentifier& identifier) {
  constexpr size_t kBytes = 16;
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string& data = identifier.dataRepresentation();
  const std::string_view bytes = std::string_view(data).substr(data.size() - kBytes);
  std::string text;
  for (size_t i = 0; i < kBytes; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 digit groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    // Where char is signed, a byte such as 0xa7 would be negative and index outside kHex; as
    // unsigned it gives "a7".
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text;
}

// The boot loader, its variable store, the platform and its machine identifier must all be
// present: they are dereferenced unchecked. Because of "-S" the guest's processors stay stopped
// until a command on the monitor starts them.
std::vector<std::string> commandLine(const VirtualMachineConfiguration& configuration,
                                     const Host& host, Accelerator accelerator,
                                     const MachineFiles& files) {
  std::vector<std::string> args = {host.emulator, "-nodefaults",   "-no-user-config",
                                   "-S",          "-display",      "none",
                                   "-machine",    host.machineType};
  auto add = [&args](std::string option, std::string value) {
    args.push_back(std::move(option));
    args.push_back(std::move(value));
  };
  add("-accel", acceleratorName(accelerator));
  // The host CPU model needs hardware virtualization, so TCG keeps QEMU's default model.
  if (accelerator == Accelerator::kvm) add("-cpu", "host");
  add("-smp", std::to_string(configuration.cpuCount));
  // Bytes to MiB, rounded down: 4294967296 gives "4096M".
  add("-m", std::to_string(configuration.memorySize >> 20) + "M");
  // With wait=off QEMU starts up without waiting for a client to connect to the monitor.
  add("-chardev", "socket,id=qmp,server=on,wait=off,fd=" + std::to_string(files.monitorDescriptor));
  add("-mon", "chardev=qmp,mode=control");

  // Unit 0 is the shared firmware code, kept read-only; unit 1 is this machine's own variable
  // store, which the guest can write.
  add("-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + escaped(host.firmwareCode));
  add("-drive", "if=pflash,format=raw,unit=1,file=" +
                    escaped(configuration.bootLoader->variableStore->path()));
  add("-uuid", uuidText(*configuration.platform->machineIdentifier));

  int index = 0;
  for (const auto& storage : configuration.storageDevices) {
    const std::string id = std::string(kDiskIdPrefix) + std::to_string(index++);
    add("-drive", "if=none,format=raw,id=" + id + ",file=" + escaped(storage.attachment->path()) +
                      (storage.attachment->readOnly() ? ",readonly=on" : ""));
    add("-device", "virtio-blk-pci,drive=" + id);
  }

  index = 0;
  for (size_t i = 0; i < configuration.networkDevices.size(); ++i) {
    const std::string id = "net" + std::to_string(index++);
    add("-netdev", "user,id=" + id);
    add("-device", "virtio-net-pci,netdev=" + id);
  }

  size_t folder = 0;
  for (const auto& device : configuration.directorySharingDevices) {
    const auto fs = std::dynamic_pointer_cast<VirtioFileSystemDeviceConfiguration>(device);
    // Other device kinds are skipped without using up a staging folder, and shares beyond the
    // supplied folders get no device.
    if (!fs || folder >= files.stagingFolders.size()) continue;
    const std::string id = "fs" + std::to_string(folder);
    // The id was built before the increment, so "fs0" always goes with folder 0.
    add("-fsdev", "local,id=" + id + ",security_model=none,multidevs=remap,path=" +
                      escaped(files.stagingFolders[folder++]));
    add("-device", "virtio-9p-pci,fsdev=" + id + ",mount_tag=" + escaped(fs->tag));
  }

  // The guest CID alone decides on the socket device; the configuration's own socket list is not
  // consulted here.
  if (files.guestCid) {
    add("-device", "vhost-vsock-pci,guest-cid=" + std::to_string(*files.guestCid));
  }

  // Counts ports across all consoles, matching the flat descriptor list: if console 0 has two
  // ports, the first port of console 1 is "port2" and uses descriptor 2 of the list.
  size_t port = 0;
  for (size_t console = 0; console < configuration.consoleDevices.size(); ++console) {
    const std::string bus = "console" + std::to_string(console);
    add("-device", "virtio-serial-pci,id=" + bus);
    for (const auto& configured : configuration.consoleDevices[console].ports) {
      const std::string id = "port" + std::to_string(port);
      const int fd = port < files.consoleDescriptors.size() ? files.consoleDescriptors[port] : -1;
      ++port;
      // A port with no descriptor, or a negative one, still gets a device, but its output is
      // discarded. Appending keeps QEMU from truncating a file that already holds output.
      add("-chardev",
          fd < 0 ? "null,id=" + id : "file,append=on,id=" + id + ",path=" + descriptorPath(fd));
      // ".0" names the bus that the serial controller with this id provides.
      add("-device", std::string(configured.isConsole ? "virtconsole" : "virtserialport") +
                         ",bus=" + bus + ".0,chardev=" + id + ",name=" + escaped(configured.name));
    }
  }

  for (size_t i = 0; i < configuration.memoryBalloonDevices.size(); ++i) {
    add("-device", "virtio-balloon-pci");
  }
  for (size_t i = 0; i < configuration.entropyDevices.size(); ++i) {
    const std::string id = "rng" + std::to_string(i);
    add("-object", "rng-random,filename=/dev/urandom,id=" + id);
    add("-device", "virtio-rng-pci,rng=" + id);
  }
  return args;
}

}  // namespace vz::qemu
