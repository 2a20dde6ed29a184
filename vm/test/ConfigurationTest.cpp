// Construction of a machine: the configuration built from the options and the files it makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>

#include "vm/Sources/Framework/Error.h"
#include "vm/Sources/GuestVM/VMManager.h"
#include "vm/test/TestSupport.h"

namespace {

using guestvm::VMManager;
using guestvm::VMOptions;
using namespace guestvm_test;
namespace fs = std::filesystem;
namespace json = boost::json;

// Builds machines from an options document without starting them, then compares the resulting
// configuration and the files left on disk with what is expected. Each test works in its own
// TempDir, takes the document from machineOptions and overrides the keys it is about. The document
// goes through VMOptions::decode as JSON text, so values must pass decoding before construction
// sees them. Construction throws vz::Error on failure, which constructionError turns into a value
// to compare. Several tests construct twice in one folder, because files made by the first machine
// outlive it and must be picked up by the second.
std::shared_ptr<VMManager> construct(const json::object& document) {
  return std::make_shared<VMManager>(1, VMOptions::decode(json::serialize(document)));
}

// The error that construction throws; fails the test when it does not throw.
vz::Error constructionError(const json::object& document) {
  try {
    construct(document);
  } catch (const vz::Error& e) {
    return e;
  }
  // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
  // function, so a blank error is still needed as the return value.
  ADD_FAILURE() << "construction succeeded";
  return vz::Error("", 0, "");
}

off_t fileSize(const std::string& path) {
  struct stat info {};
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
  // function with a result. If stat fails, the zeroed struct yields size 0.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_size;
}

TEST(ConfigurationTest, HasTheFixedDeviceSet) {
  TempDir dir;
  const auto manager = construct(machineOptions(dir));
  const auto& config = manager->configuration();
  // The configuration counts memory in bytes: 1 << 30 is 1,073,741,824, one GiB.
  EXPECT_EQ(config.memorySize, uint64_t{1} << 30);
  // ASSERT guards the indexing below. The order matters as well: QemuGuestTest expects the root
  // image as vda and the session data as vdb.
  ASSERT_EQ(config.storageDevices.size(), 2u);
  EXPECT_EQ(config.storageDevices[0].attachment->path(), dir.file("rootfs.img"));
  EXPECT_EQ(config.storageDevices[1].attachment->path(), dir.file("sessiondata.img"));
  EXPECT_FALSE(config.storageDevices[0].attachment->readOnly());
  EXPECT_FALSE(config.storageDevices[1].attachment->readOnly());
  EXPECT_EQ(config.networkDevices.size(), 1u);
  ASSERT_EQ(config.directorySharingDevices.size(), 1u);
  // Devices are held through a base-class pointer. The cast gives null for another kind of device,
  // so it is asserted before use.
  const auto fileSystem = std::dynamic_pointer_cast<vz::VirtioFileSystemDeviceConfiguration>(
      config.directorySharingDevices[0]);
  ASSERT_TRUE(fileSystem);
  EXPECT_EQ(fileSystem->tag, "vmfs");
  EXPECT_TRUE(fileSystem->share.directories.empty());
  ASSERT_EQ(config.socketDevices.size(), 1u);
  EXPECT_TRUE(
      std::dynamic_pointer_cast<vz::VirtioSocketDeviceConfiguration>(config.socketDevices[0]));
  ASSERT_EQ(config.consoleDevices.size(), 1u);
  const auto& ports = config.consoleDevices[0].ports;
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "velto-daemon");
  EXPECT_FALSE(ports[0].isConsole);
  EXPECT_EQ(ports[1].name, "velto-kernel");
  EXPECT_TRUE(ports[1].isConsole);
  for (const auto& port : ports) EXPECT_FALSE(port.attachment.fileHandleForReading);
  // Without log paths: the service console goes to standard error, the kernel's is discarded.
  EXPECT_EQ(ports[0].attachment.fileHandleForWriting->fileDescriptor(), STDERR_FILENO);
  // Anything above 2 shows that the kernel port has a descriptor of its own, not one of the
  // standard streams. Where it leads cannot be seen from the number.
  EXPECT_GT(ports[1].attachment.fileHandleForWriting->fileDescriptor(), STDERR_FILENO);
  EXPECT_EQ(config.memoryBalloonDevices.size(), 1u);
  EXPECT_EQ(config.entropyDevices.size(), 1u);
  ASSERT_TRUE(config.bootLoader);
  EXPECT_EQ(config.bootLoader->variableStore->path(), dir.file("efi-vars.fd"));
  ASSERT_TRUE(config.platform && config.platform->machineIdentifier);
}

TEST(ConfigurationTest, ProcessorsAreClampedToTheHost) {
  TempDir dir;
  // The expected values depend on the processors online here. On a host with 8, requests of 16 and
  // 13 both give 8, while 1, 0 and -2 give 1.
  const int64_t host = ::sysconf(_SC_NPROCESSORS_ONLN);
  const struct {
    int64_t requested;
    int64_t expected;
  } cases[] = {{16, std::min<int64_t>(host, 16)}, {host + 5, host}, {1, 1}, {0, 1}, {-2, 1}};
  for (const auto& c : cases) {
    auto document = machineOptions(dir);
    document["cpus"] = c.requested;
    EXPECT_EQ(construct(document)->configuration().cpuCount, static_cast<uint64_t>(c.expected))
        << c.requested;
  }
}

TEST(ConfigurationTest, LaterShareWithTheSameTagWins) {
  TempDir dir;
  auto document = machineOptions(dir);
  document["fsShares"] = json::array{
      json::object{{"tag", "data"}, {"hostPath", "/first"}, {"readOnly", false}},
      json::object{{"tag", "docs"}, {"hostPath", "/docs"}, {"readOnly", true}},
      json::object{{"tag", "data"}, {"hostPath", "/second"}, {"readOnly", true}},
  };
  // The manager is a temporary that is gone after this statement. The cast returns a shared
  // pointer, which keeps the device alive for the checks below.
  const auto fileSystem = std::dynamic_pointer_cast<vz::VirtioFileSystemDeviceConfiguration>(
      construct(document)->configuration().directorySharingDevices[0]);
  const auto& dirs = fileSystem->share.directories;
  // Three entries with two distinct tags leave two directories. The later "data" entry replaces
  // both the path and the read-only flag of the earlier one.
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs.at("data").path, "/second");
  EXPECT_TRUE(dirs.at("data").readOnly);
  EXPECT_EQ(dirs.at("docs").path, "/docs");
}

TEST(ConfigurationTest, VariableStoreIsCreatedOnceThenReused) {
  TempDir dir;
  const auto document = machineOptions(dir);
  construct(document);
  const std::string created = readFile(dir.file("efi-vars.fd"));
  EXPECT_TRUE(created.starts_with("GUESTVM-EFI-VARIABLE-STORE\n"));
  // A store that the guest has written to is opened, not recreated.
  writeFile(dir.file("efi-vars.fd"), created + "guest variables");
  // The file now differs from a fresh store by the appended text, so recreating or truncating it
  // would show in the comparison below.
  construct(document);
  EXPECT_EQ(readFile(dir.file("efi-vars.fd")), created + "guest variables");
}

TEST(ConfigurationTest, SessionDataImageIsCreatedSparseAtTenGiB) {
  TempDir dir;
  construct(machineOptions(dir));
  const std::string image = dir.file("sessiondata.img");
  // Ten GiB: 10 * 2^30 = 10,737,418,240 bytes. This is the apparent size, which says nothing about
  // the space used.
  EXPECT_EQ(fileSize(image), 10'737'418'240);
  struct stat info {};
  ASSERT_EQ(::stat(image.c_str(), &info), 0);
  // st_blocks counts units of 512 bytes, whatever the file system's block size. The bound of 1 MiB
  // leaves room for blocks the file system may allocate itself.
  EXPECT_LT(info.st_blocks * 512, 1 << 20);  // sparse: no data written
}

TEST(ConfigurationTest, ExistingSessionDataImageIsLeftAlone) {
  TempDir dir;
  writeFile(dir.file("sessiondata.img"), "12345");
  construct(machineOptions(dir));
  // The five bytes must survive unchanged, so an existing image is neither overwritten nor
  // extended to the default size.
  EXPECT_EQ(readFile(dir.file("sessiondata.img")), "12345");
}

TEST(ConfigurationTest, MachineIdentifierIsReusedOrReplaced) {
  TempDir dir;
  const auto document = machineOptions(dir);
  const std::string path = dir.file("machine-id");
  writeFile(path, "garbage");
  // An unreadable identifier does not fail construction: a new one is made and written over it.
  // The file then holds exactly the bytes of dataRepresentation.
  const auto first = construct(document);
  const std::string made = readFile(path);
  EXPECT_NE(made, "garbage");
  EXPECT_EQ(first->configuration().platform->machineIdentifier->dataRepresentation(), made);
  // A valid identifier is kept, so the guest keeps its identity.
  const auto second = construct(document);
  EXPECT_EQ(readFile(path), made);
  EXPECT_EQ(second->configuration().platform->machineIdentifier->dataRepresentation(), made);
  EXPECT_FALSE(vz::GenericMachineIdentifier::fromData("garbage"));
  EXPECT_NE(vz::GenericMachineIdentifier::make().dataRepresentation(), made);
}

TEST(ConfigurationTest, ConsoleLogsAreAppendedTo) {
  TempDir dir;
  auto document = machineOptions(dir);
  document["consoleLogPath"] = dir.file("console.log");
  document["kernelConsoleLogPath"] = dir.file("kernel.log");
  writeFile(dir.file("console.log"), "earlier run\n");
  const auto manager = construct(document);
  const auto& ports = manager->configuration().consoleDevices[0].ports;
  for (const auto& port : ports) {
    const std::string line = port.name + " output\n";
    // Writing to the raw descriptor bypasses any buffering in the process, so the files can be
    // read back while the manager still holds them open. Comparing the count catches a short
    // write.
    ASSERT_EQ(
        ::write(port.attachment.fileHandleForWriting->fileDescriptor(), line.data(), line.size()),
        static_cast<ssize_t>(line.size()));
  }
  // The first port goes to consoleLogPath and the second to kernelConsoleLogPath. The kernel log
  // did not exist before, so it must have been created.
  EXPECT_EQ(readFile(dir.file("console.log")), "earlier run\nvelto-daemon output\n");
  EXPECT_EQ(readFile(dir.file("kernel.log")), "velto-kernel output\n");
}

TEST(ConfigurationTest, EmptyOrUnopenableLogPathFallsBack) {
  TempDir dir;
  auto document = machineOptions(dir);
  document["consoleLogPath"] = "";
  // The parent folder does not exist, so opening the log fails. Construction must still succeed
  // and give the port a usable descriptor.
  document["kernelConsoleLogPath"] = dir.file("missing-folder/kernel.log");
  const auto manager = construct(document);
  const auto& ports = manager->configuration().consoleDevices[0].ports;
  EXPECT_EQ(ports[0].attachment.fileHandleForWriting->fileDescriptor(), STDERR_FILENO);
  EXPECT_GE(ports[1].attachment.fileHandleForWriting->fileDescriptor(), 0);
}

TEST(ConfigurationTest, RejectedValidationLeavesTheFilesItMade) {
  TempDir dir;
  auto document = machineOptions(dir);
  // Zero passes decoding and is rejected only by validation, which runs after the steps that make
  // files. Those files are not rolled back.
  document["memoryGB"] = 0;
  document["consoleLogPath"] = dir.file("console.log");
  const vz::Error error = constructionError(document);
  EXPECT_EQ(error.domain(), "VZErrorDomain");
  EXPECT_EQ(error.code(), 2);
  EXPECT_EQ(error.description(),
            "Invalid virtual machine configuration. The memory size must be at least 128 MB.");
  for (const char* name : {"efi-vars.fd", "sessiondata.img", "machine-id", "console.log"}) {
    EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  }
}

TEST(ConfigurationTest, MemoryBeyondTheHostIsRejected) {
  TempDir dir;
  auto document = machineOptions(dir);
  // The largest value that decoding accepts: (2^34 - 1) GiB is 2^64 - 2^30 bytes, which still fits
  // 64 unsigned bits. The refusal therefore comes from the host's limit. That limit varies, so
  // only the start of the message is compared.
  document["memoryGB"] = (int64_t{1} << 34) - 1;
  EXPECT_TRUE(constructionError(document).description().starts_with(
      "Invalid virtual machine configuration. The memory size must not exceed "));
}

TEST(ConfigurationTest, StepFailuresStopTheBuild) {
  TempDir dir;
  struct Case {
    const char* key;
    std::string path;
    std::string descriptionStart;
    std::vector<std::string> madeBefore;  // files of earlier steps that stay
    std::vector<std::string> notMade;     // files of later steps
  };
  // The cases follow the build order: variable store, root image, session data, machine
  // identifier. Each breaks one step through its path. With a missing root image, for example, the
  // variable store already exists while the session data and the identifier do not. Moving a step
  // means changing these lists.
  const Case cases[] = {
      {"efiVars",
       dir.file("no/efi"),
       "Failed to create the EFI variable store at ",
       {},
       {"sessiondata.img", "machine-id"}},
      {"rootfsImg",
       dir.file("missing.img"),
       "The disk image at ",
       {"efi-vars.fd"},
       {"sessiondata.img", "machine-id"}},
      {"sessiondataImg",
       dir.file("no/session.img"),
       "cannot open the session-data image ",
       {"efi-vars.fd"},
       {"machine-id"}},
      {"machineIdentifier",
       dir.file("no/id"),
       "cannot write the machine identifier ",
       {"efi-vars.fd", "sessiondata.img"},
       {}},
  };
  for (const Case& c : cases) {
    // Files left by the previous case would satisfy or spoil the existence checks. Files that are
    // absent make unlink fail, which does not matter here.
    for (const char* name : {"efi-vars.fd", "sessiondata.img", "machine-id"}) {
      ::unlink(dir.file(name).c_str());
    }
    auto document = machineOptions(dir);
    document[c.key] = c.path;
    EXPECT_TRUE(constructionError(document).description().starts_with(c.descriptionStart)) << c.key;
    for (const auto& name : c.madeBefore) EXPECT_TRUE(fs::exists(dir.file(name))) << c.key;
    for (const auto& name : c.notMade) EXPECT_FALSE(fs::exists(dir.file(name))) << c.key;
  }
}

TEST(ConfigurationTest, VmQueueIsNamedAfterTheProvisionalHandle) {
  TempDir dir;
  const auto manager =
      std::make_shared<VMManager>(7, VMOptions::decode(json::serialize(machineOptions(dir))));
  EXPECT_EQ(manager->vmQueue()->label(), "guestvm.vm.7");
  EXPECT_EQ(manager->vmQueue(), manager->vmQueue());
  // Construction alone makes no virtual machine, so the state code is -1 and vm() is empty.
  EXPECT_EQ(manager->stateCode(), -1);
  EXPECT_FALSE(manager->vm());
}

}  // namespace
